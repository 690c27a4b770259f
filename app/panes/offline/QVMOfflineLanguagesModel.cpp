/*
 * Keeps every offered language as a Row, plus a list of indices into it (m_shown) for the rows the
 * search leaves; views see only those shown rows. setRows and setSearch reset the model around
 * filter(), which rebuilds m_shown. Folded names, the code look-up and size texts are caches
 * filled from const methods, so they are mutable and rebuilt or dropped when rows or the search
 * change. Size, action and kinds texts come from callbacks the owner sets, keyed by language code.
 * Matching folds both sides the same way, so case and accents are ignored.
 */
#include "panes/offline/QVMOfflineLanguagesModel.h"

#include <QSize>

namespace {

// Decomposes to Unicode form D so an accented letter becomes its base letter plus combining marks,
// drops those marks, then case-folds: "Éire" becomes "E", U+0301, "ire", then "Eire", then "eire".
QString folded(const QString &text) {
    QString out;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

} // namespace

QVMOfflineLanguagesModel::QVMOfflineLanguagesModel(QObject *parent) : QAbstractTableModel(parent) {}

// Signals every column even when fewer titles are given; headerData reads a missing title as an
// empty string through QStringList::value.
void QVMOfflineLanguagesModel::setHeaders(const QStringList &titles) {
    m_headers = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// Folds both sides exactly as filter() does, so a caller tests a name the same way the list is
// narrowed.
bool QVMOfflineLanguagesModel::nameMatches(const QString &name, const QString &search) {
    return folded(name).contains(folded(search));
}

// The folded names and the cached sizes are keyed by index into m_rows, so both must go before new
// rows arrive or they would describe other languages; the current search is kept and applied to
// the new rows.
void QVMOfflineLanguagesModel::setRows(QList<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_folded.clear();
    m_sizes.clear();
    filter();
    endResetModel();
}

void QVMOfflineLanguagesModel::setSearch(const QString &text) {
    const QString trimmed = text.trimmed();
    // Comparing the trimmed text means spaces typed at either end cause no reset, which would drop
    // the view's index widgets and selection.
    if (trimmed == m_search)
        return;
    beginResetModel();
    m_search = trimmed;
    filter();
    endResetModel();
}

// m_folded is sized to m_rows lazily, and an entry stays a null string until its row is first
// searched; a built entry is never null, because the line break makes it non-null even when both
// names are empty.
const QString &QVMOfflineLanguagesModel::foldedNames(int row) const {
    if (m_folded.size() != m_rows.size()) {
        m_folded.clear();
        m_folded.resize(m_rows.size());
    }
    QString &names = m_folded[row];
    if (names.isNull()) {
        const Row &r = m_rows.at(row);
        // A line break cannot be typed into the field, so no search spans both names.
        names = folded(r.localName) + QLatin1Char('\n') + folded(r.name);
    }
    return names;
}

// An empty folded search shows every row in catalogue order. The code look-up is emptied here so
// that rowForCode rebuilds it for the new set of shown rows.
void QVMOfflineLanguagesModel::filter() {
    m_shown.clear();
    m_shown.reserve(m_rows.size());
    m_shownByCode.clear();
    const QString text = folded(m_search);
    for (int row = 0; row < m_rows.size(); ++row)
        if (text.isEmpty() || foldedNames(row).contains(text))
            m_shown.append(row);
}

// Returns a null string for an index outside the shown rows instead of asserting.
QString QVMOfflineLanguagesModel::codeAt(int shown) const {
    return shown >= 0 && shown < m_shown.size() ? m_rows.at(m_shown.at(shown)).code : QString();
}

// Made at the first look-up after the rows shown change, so a keystroke in the search pays nothing.
int QVMOfflineLanguagesModel::rowForCode(const QString &code) const {
    // An empty map is the sign that it must be built; with no rows shown nothing is built and
    // every look-up returns -1.
    if (m_shownByCode.isEmpty() && !m_shown.isEmpty()) {
        m_shownByCode.reserve(m_shown.size());
        // A code listed twice is found at its first row, as a scan from the top finds it.
        for (int shown = int(m_shown.size()) - 1; shown >= 0; --shown)
            m_shownByCode.insert(m_rows.at(m_shown.at(shown)).code, shown);
    }
    return m_shownByCode.value(code, -1);
}

QStringList QVMOfflineLanguagesModel::shownCodes() const {
    QStringList codes;
    codes.reserve(m_shown.size());
    for (const int row : m_shown)
        codes.append(m_rows.at(row).code);
    return codes;
}

// Drops the cached text so the next data() call asks m_sizeText again; the change covers the size
// column through the last column, so the action and kinds texts are read again too.
void QVMOfflineLanguagesModel::forgetSize(int shown) {
    if (shown < 0 || shown >= m_shown.size())
        return;
    m_sizes.remove(m_shown.at(shown));
    emit dataChanged(index(shown, SizeColumn), index(shown, ColumnCount - 1));
}

int QVMOfflineLanguagesModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

int QVMOfflineLanguagesModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Every column gets the same fixed height with a zero width hint, so rows keep their height
// whether their widgets exist or not.
QVariant QVMOfflineLanguagesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    if (role == Qt::SizeHintRole)
        return QSize(0, m_rowHeight);
    if (role == Qt::AccessibleDescriptionRole)
        return m_descriptions.value(index.column());
    const int row = m_shown.at(index.row());
    const Row &r = m_rows.at(row);
    switch (index.column()) {
    case NameColumn:
        // The cell widget draws the name; the item names the row for assistive tools.
        return role == Qt::AccessibleTextRole ? QVariant(r.name) : QVariant();
    case SizeColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            auto it = m_sizes.find(row);
            if (it == m_sizes.end())
                it = m_sizes.insert(row, m_sizeText ? m_sizeText(r.code) : QString());
            return *it;
        }
        return role == Qt::TextAlignmentRole ? QVariant(Qt::AlignCenter) : QVariant();
    case ActionColumn:
        return role == Qt::AccessibleTextRole && m_actionText ? QVariant(m_actionText(r.code)) : QVariant();
    case OptionsColumn:
        return role == Qt::AccessibleTextRole && m_kindsText ? QVariant(m_kindsText(r.code)) : QVariant();
    default:
        return {};
    }
}

// Only horizontal titles come from m_headers; anything else falls back to the base class.
QVariant QVMOfflineLanguagesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QVMOfflineLanguagesModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

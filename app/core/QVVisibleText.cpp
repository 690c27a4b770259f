/*
 * Decides whether a text is blank by checking each code point against ICU's white-space, control,
 * format and default-ignorable classes, stopping at the first code point that is none of these.
 */
#include "core/QVVisibleText.h"

#include <QList>
#include <QStringView>

#include <unicode/uchar.h>

namespace QVVisibleText {

bool isBlank(const QString &text) {
    for (const uint c : QStringView(text).toUcs4()) {
        const auto type = u_charType(UChar32(c));
        const bool unseen = u_isUWhiteSpace(UChar32(c)) || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
                            u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
        if (!unseen)
            return false;
    }
    // No code point was visible; an empty text also ends here and so counts as blank.
    return true;
}

} // namespace QVVisibleText

#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QMenu;
class QToolButton;

// A row of buttons that never overlap nor cut their labels, whatever the scale and the
// language: buttons that do not fit go, last first, into the menu of a "More" button at the
// row's end, where each keeps its text, tooltip and state and clicks the button it stands for.
// Other widgets (a pop-up) always stay in the row.
//
//   auto *row = new QVMOverflowRow(2, parent);
//   row->addWidget(popUp);
//   row->addButton(speakButton);
//   row->addStretch();
//   row->addButton(clearButton);
//   row->setButtonShown(micButton, hasDictation); // not setVisible: the row shows and hides them
class QVMOverflowRow : public QWidget {
    Q_OBJECT
public:
    explicit QVMOverflowRow(int spacing, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    void addButton(QAbstractButton *button);
    void addStretch();
    // Whether the button belongs in the row at all (its feature exists).
    void setButtonShown(QAbstractButton *button, bool shown);

    // The buttons in the menu now, in row order.
    QList<QAbstractButton *> overflowed() const;
    QToolButton *moreButton() const { return m_more; }

    QSize sizeHint() const override;
    // Room for the widgets that stay and the "More" button: the others can always go.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Item {
        QPointer<QWidget> widget; // none for a stretch
        bool button = false;
    };
    int widthOf(bool withButtons) const;
    void arrange();
    void fillMenu();

    QHBoxLayout *m_layout;
    QToolButton *m_more;
    QMenu *m_menu;
    QList<Item> m_items;
    QSet<QAbstractButton *> m_hiddenByOwner;
    QList<QPointer<QAbstractButton>> m_overflowed;
    bool m_arranging = false;
};

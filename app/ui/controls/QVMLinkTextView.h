#pragma once

#include <QList>
#include <QTextBrowser>

// A read-only text whose links are one stop of the Tab order, not one stop each: inside it the
// arrow keys go from link to link, Return or Space follows the one marked (anchorClicked, as a
// click does), and assistive tools see every link as a link, named by its words (a picture's
// by its tooltip), with the marked one focused.
//
//   auto *entry = new QVMLinkTextView(parent);
//   connect(entry, &QTextBrowser::anchorClicked, this, &Owner::linkClicked);
//   entry->setCurrentLink(0); // what Down does on entering
class QVMLinkTextView : public QTextBrowser {
    Q_OBJECT
public:
    struct Link {
        int start = 0;
        int end = 0;
        QString href;
        QString name;
    };

    explicit QVMLinkTextView(QWidget *parent = nullptr);

    // In reading order; read again after each change of the text.
    const QList<Link> &links() const;
    // Bumped whenever the text, and so the links, change.
    int linksGeneration() const { return m_generation; }
    int currentLink() const { return m_current; }
    // Marks the link (-1: none), shows it, and tells assistive tools it has the focus.
    void setCurrentLink(int index);
    void followLink(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void forgetLinks();

    mutable QList<Link> m_links;
    mutable bool m_linksRead = false;
    int m_generation = 0;
    int m_current = -1;
};

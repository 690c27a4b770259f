#pragma once

#include <QLabel>

// A line that tells the user something (a failure, a missing voice), often in words from outside:
// plain text, wrapped. Assistive tools read its text through the text interface even when it
// carries a name of its own ("Message"), which a plain label's name would hide.
//
//   m_messageLabel = new QVMMessageLabel;
//   m_messageLabel->setAccessibleName(tr("Message"));
//   m_messageLabel->setText(serverWords); // never markup
class QVMMessageLabel : public QLabel {
    Q_OBJECT
public:
    explicit QVMMessageLabel(QWidget *parent = nullptr);
};

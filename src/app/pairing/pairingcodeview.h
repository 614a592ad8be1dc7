#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace wm {

class SettingsSheetHeader;
class PairingCodePresenter;

// The pairing code sheet's content, 430 points wide: title and close button, instructions, the
// QR code on a white card (left out without a pairing), the copy button, the note and "完成".
// Redrawn whenever the presenter changes, so a new pairing shows at once.
class PairingCodeView : public QWidget {
    Q_OBJECT
public:
    explicit PairingCodeView(PairingCodePresenter &presenter, QWidget *parent = nullptr);

    static constexpr int codeSide = 234;
    static constexpr int codeMargin = 18;

    QWidget *codeCard() const { return m_codeCard; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *doneButton() const { return m_done; }
    SettingsSheetHeader *header() const { return m_header; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void close();

    PairingCodePresenter &m_presenter;
    SettingsSheetHeader *m_header;
    QLabel *m_instructions;
    QWidget *m_codeCard;
    QPushButton *m_copy;
    QLabel *m_note;
    QPushButton *m_done;
};

} // namespace wm

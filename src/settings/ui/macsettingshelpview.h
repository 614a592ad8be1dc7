#pragma once

#include <QDialog>

class QScrollArea;

namespace wm {

class MacSettingsSheetHeader;

// The "使用帮助" sheet: how copying across devices, sending a selection, history sync,
// automatic sending, saved files, deleting history and cache cleanup behave, and the capacity
// limits. Fixed texts only; its header is the one way to close it.
class MacSettingsHelpView : public QDialog {
    Q_OBJECT
public:
    explicit MacSettingsHelpView(QWidget *parent = nullptr);

    MacSettingsSheetHeader *header() const { return m_header; }
    QScrollArea *scrollArea() const { return m_scroll; }

    static constexpr int sheetWidth = 570;
    static constexpr int sheetHeight = 610;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MacSettingsSheetHeader *m_header;
    QScrollArea *m_scroll;
};

} // namespace wm

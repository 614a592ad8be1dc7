#pragma once

#include <QDialog>

class QScrollArea;

namespace wm {

class SettingsSheetHeader;

// The "使用帮助" sheet: how copying across devices, sending a selection, history sync,
// automatic sending, saved files, deleting history and cache cleanup behave, and the capacity
// limits. Fixed texts only; its header is the one way to close it.
class SettingsHelpView : public QDialog {
    Q_OBJECT
public:
    explicit SettingsHelpView(QWidget *parent = nullptr);

    SettingsSheetHeader *header() const { return m_header; }
    QScrollArea *scrollArea() const { return m_scroll; }

    static constexpr int sheetWidth = 570;
    static constexpr int sheetHeight = 610;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    SettingsSheetHeader *m_header;
    QScrollArea *m_scroll;
};

} // namespace wm

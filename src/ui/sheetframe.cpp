#include "ui/sheetframe.h"

#include "ui/resolvedappearance.h"
#include "ui/settingssheetheader.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace wm {

namespace {

// Fits the sheet after each layout pass the content asks for. The fit waits for the pass to
// finish, so it reads the sizes the pass produced.
class SheetFitter : public QObject {
public:
    explicit SheetFitter(QDialog &sheet) : QObject(&sheet), m_sheet(&sheet)
    {
        sheet.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_sheet &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
            if (!m_queued) {
                m_queued = true;
                QTimer::singleShot(0, this, [this] {
                    m_queued = false;
                    if (m_sheet)
                        SheetFrame::fit(*m_sheet);
                });
            }
        }
        return false;
    }

private:
    QPointer<QDialog> m_sheet;
    bool m_queued = false;
};

} // namespace

QVBoxLayout *SheetFrame::install(QDialog &sheet, QWidget *content, const QMargins &margins,
                                 std::shared_ptr<Preferences> preferences)
{
    sheet.setAttribute(Qt::WA_DeleteOnClose);
    sheet.setWindowModality(Qt::WindowModal);
    if (preferences)
        new ResolvedAppearance(&sheet, std::move(preferences));
    auto *layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(margins);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    if (content) {
        // The sheet is the content's window: its title is the content's, and follows it.
        if (sheet.windowTitle().isEmpty()) {
            sheet.setWindowTitle(content->windowTitle());
            QObject::connect(content, &QWidget::windowTitleChanged, &sheet,
                             &QWidget::setWindowTitle);
        }
        if (content->parentWidget() != &sheet)
            content->setParent(&sheet);
        layout->addWidget(content, 1);
    }
    new SheetFitter(sheet);
    sheet.adjustSize();
    fit(sheet);
    return layout;
}

SheetFrame::SettingsSheet SheetFrame::installSettings(QDialog &sheet, const QString &title,
                                                      int width, int spacing)
{
    constexpr int margin = 26;
    sheet.setWindowTitle(title);
    sheet.setFixedWidth(width);
    QVBoxLayout *column = install(sheet, nullptr, {margin, margin, margin, margin});
    column->setSpacing(spacing);
    auto *header = new SettingsSheetHeader(title, true, &sheet);
    header->setFixedWidth(width - 2 * margin);
    column->addWidget(header);
    return {column, header};
}

void SheetFrame::fit(QDialog &sheet)
{
    QLayout *layout = sheet.layout();
    if (!layout)
        return;
    layout->activate();
    QSize wanted = sheet.sizeHint().expandedTo(sheet.minimumSizeHint());
    const int width = std::max(sheet.width(), wanted.width());
    if (layout->hasHeightForWidth())
        wanted.setHeight(std::max(wanted.height(), layout->totalHeightForWidth(width)));
    wanted.setWidth(width);
    const QSize grown = sheet.size().expandedTo(wanted);
    if (grown != sheet.size())
        sheet.resize(grown);
}

} // namespace wm

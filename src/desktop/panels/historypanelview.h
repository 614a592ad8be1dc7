#pragma once

#include "ui/workspaceglass.h"

#include <QPointer>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QAbstractButton;
class QPropertyAnimation;

namespace wm {

class ClipImageCache;
class ClipKeyboardScope;
class HistoryCardStrip;
class HistoryPanelPresenter;
class Preferences;

// The floating history panel's content on its glass: header with the logo, the search field
// (always shown), open and close; the category chips with the count; the card strip or the
// empty state; and the action row of the selected card with the hint or the model's error.
// The keys of the whole panel go through a keyboard scope that is active from the start.
class HistoryPanelView : public WorkspaceGlass {
    Q_OBJECT
public:
    HistoryPanelView(HistoryPanelPresenter &presenter, ClipImageCache &images,
                     std::shared_ptr<Preferences> preferences, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    HistoryCardStrip *strip() const { return m_strip; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    ClipKeyboardScope *keyboard() const { return m_keyboard; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // A symbol drawn in the scheme's label colour, drawn again when the scheme changes.
    struct SchemeSymbol {
        QAbstractButton *button;
        QString name;
        int side;
        bool secondary;
    };

    QWidget *buildHeader(std::shared_ptr<Preferences> preferences);
    QWidget *buildChips();
    QWidget *buildEmptyState();
    QWidget *buildActions();
    void refresh();
    // The colours chosen by the scheme: symbols, the search field, the copy button.
    void applyScheme();
    void scrollTo(const QUuid &id);

    HistoryPanelPresenter &m_presenter;
    QList<SchemeSymbol> m_symbols;
    QLabel *m_searchGlass = nullptr;
    QPushButton *m_copy = nullptr;
    QLineEdit *m_search = nullptr;
    QAbstractButton *m_clear = nullptr;
    QList<QPushButton *> m_chips;
    QLabel *m_count = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QScrollArea *m_scroll = nullptr;
    HistoryCardStrip *m_strip = nullptr;
    QWidget *m_clipActions = nullptr;
    QAbstractButton *m_favourite = nullptr;
    QLabel *m_status = nullptr;
    ClipKeyboardScope *m_keyboard = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
};

} // namespace wm

#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <memory>

namespace wm {

class Preferences;

// One section tab: the section's symbol and its translated title, on a faint rounded plate
// while selected. Checkable, so that assistive tools read "selected"; the toolbar keeps the
// check state in step with the current section.
class SectionTab : public QAbstractButton {
    Q_OBJECT
public:
    SectionTab(const QString &section, const QString &symbol, QWidget *parent = nullptr);

    const QString &section() const { return m_section; }
    const QString &symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    // The title as it is drawn at the tab's width: whole, or cut with an ellipsis.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_keyboardFocus = false;
    QFont titleFont() const;
    QRectF titleBox() const;

    QString m_section;
    QString m_symbol;
};

// The top of the main window: the brand at the leading edge and, centred, the strip of the
// five section tabs. It shows which section is current and reports clicks; the section itself
// is the receiver's.
class MainWindowToolbar : public QWidget {
    Q_OBJECT
public:
    MainWindowToolbar(std::shared_ptr<Preferences> preferences, QWidget *parent = nullptr);

    // The tab of `section`, or null when it is none of the five.
    SectionTab *tab(const QString &section) const;
    const QList<SectionTab *> &tabs() const { return m_tabs; }
    // Selects the tab of `section`; any other value selects none.
    void setCurrentSection(const QString &section);

Q_SIGNALS:
    void sectionClicked(const QString &section);

private:
    QList<SectionTab *> m_tabs;
};

} // namespace wm

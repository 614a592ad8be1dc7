#pragma once

#include "settings/applogostyle.h"
#include "settings/appvisualtheme.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QGridLayout;

namespace wm {

class BrandAppearancePresenter;
class BrandThemePresenter;
class Preferences;

// The app icon picker: a header with the current logo, three sections of style cards and a
// footnote. A card click applies the style for the scheme the picker is drawn in.
class BrandAppearanceView : public QWidget {
    Q_OBJECT
public:
    BrandAppearanceView(BrandAppearancePresenter &presenter,
                        std::shared_ptr<Preferences> preferences, QWidget *parent = nullptr);

    BrandAppearancePresenter &presenter() const { return m_presenter; }
    // The card of a style (a button), for tests and accessibility.
    QWidget *card(AppLogoStyle style) const;
    int columnCount() const { return m_columns; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BrandAppearancePresenter &m_presenter;
    QList<QWidget *> m_cards;
    int m_columns = 2;
};

// The colour theme picker: a heading and one card per theme with its light and dark
// miniatures. A click chooses the theme at once.
class BrandThemeView : public QWidget {
    Q_OBJECT
public:
    explicit BrandThemeView(BrandThemePresenter &presenter, QWidget *parent = nullptr);

    BrandThemePresenter &presenter() const { return m_presenter; }
    QWidget *card(AppVisualTheme theme) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCards();

    BrandThemePresenter &m_presenter;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_cards;
    int m_columns = 0;
};

// The sheet of a picker: its title and a "返回设置" button above the picker, at a fixed size.
class PickerSheet : public QDialog {
    Q_OBJECT
public:
    // `titleKey` is the Chinese key of the title; the sheet owns `content`.
    PickerSheet(const char *titleKey, QWidget *content, QSize size, QWidget *parent = nullptr);

    static constexpr QSize iconSize{560, 650};
    static constexpr QSize paletteSize{580, 650};

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace wm

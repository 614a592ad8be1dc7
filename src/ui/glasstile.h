#pragma once

#include <QWidget>

namespace wm {

class BrandThemePreferences;

// A 46 × 46 rounded glass tile showing one symbol in the accent colour; the icon of a row or
// card. Scheme and reduce-transparency come from the surrounding window.
class GlassTile : public QWidget {
    Q_OBJECT
public:
    explicit GlassTile(const QString &symbol, QWidget *parent = nullptr,
                          const BrandThemePreferences *preferences = nullptr);

    static constexpr int side = 46;
    static constexpr qreal cornerRadius = 13;
    static constexpr qreal materialOpacity = 0.28;
    static constexpr qreal borderWidth = 0.8;

    QString symbol() const { return m_symbol; }
    // The border colour of the tile in its current scheme (white at 0.16 dark, 0.8 light).
    QColor borderColor() const;
    // Whether the translucent material layer is drawn over the solid surface.
    bool drawsMaterial() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    const BrandThemePreferences *m_preferences;
};

} // namespace wm

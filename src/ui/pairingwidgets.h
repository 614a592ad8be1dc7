#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <functional>

class QDialog;

// Small pieces the pairing and first-run screens share: labels in the system sizes, a symbol
// drawn in a colour of the surrounding scheme, the capsule primary button and the sheet frame.
namespace wm::PairingWidgets {

enum class Tone { primary, secondary, tertiary };

// A plain-text, word-wrapping label at `size` of the settings text scale (see SettingsLabels).
QLabel *label(const QString &text, int size, QFont::Weight weight = QFont::Normal,
              Tone tone = Tone::primary, QWidget *parent = nullptr);
// Re-applies the label's tone colour for the scheme it now sits in.
void applyTone(QLabel *label);
// Adds extra spacing between lines.
void setLineSpacing(QLabel *label, int points);

// A QR code stretched to `side` × `side` without smoothing, so the modules keep hard edges,
// `margin` inside a white plate with rounded corners of radius 18.
class CodePlate : public QWidget {
public:
    CodePlate(int side, int margin, QWidget *parent = nullptr);
    void setImage(QImage image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    int m_margin;
    QImage m_image;
};

// A named symbol in a fixed square, coloured by a function of the scheme.
class SymbolView : public QWidget {
public:
    SymbolView(const QString &name, int side, std::function<QColor(const QWidget *)> color,
               QWidget *parent = nullptr);
    void setName(const QString &name);
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    std::function<QColor(const QWidget *)> m_color;
};

// A filled rounded button whose colours the owner chooses per scheme; a title, an optional
// trailing symbol and an optional small busy ring before the title.
class FilledButton : public QAbstractButton {
public:
    struct Look {
        std::function<QColor(const QWidget *)> fill;
        std::function<QColor(const QWidget *)> ink;
        qreal radius = 12;
        int height = 44;
        int textSize = 15; // on the settings text scale
    };
    FilledButton(Look look, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        update();
    }
    QString symbol() const { return m_symbol; }
    void setBusy(bool busy)
    {
        m_busy = busy;
        update();
    }
    bool busy() const { return m_busy; }
    // Drawn at reduced opacity while "dimmed" (busy work elsewhere).
    void setDimmed(bool dimmed)
    {
        m_dimmed = dimmed;
        update();
    }
    bool dimmed() const { return m_dimmed; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_symbol;
    bool m_busy = false;
    bool m_dimmed = false;
};

// A window-modal sheet over `parent` holding `content`, sized to the content, in the scheme and
// palette of `parent` (and following them).
QDialog *makeSheet(QWidget *content, QWidget *parent);

} // namespace wm::PairingWidgets

#pragma once

// Small pieces the sharing screens share: the account sheet and the send and friends tabs.
#include "ui/settingslabels.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QLayout;

namespace wm::SharingParts {

// A symbol drawn in a fixed box in the primary or secondary label colour.
class Symbol : public QWidget {
public:
    Symbol(QString name, int size, SettingsLabels::Tone tone, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    SettingsLabels::Tone m_tone;
};

// A borderless button showing one symbol in the secondary label colour (the trash button).
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString name, QWidget *parent);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

// Plain text cut after `lines` lines (with an ellipsis on the last one), never rich text.
class ClippedLabel : public QLabel {
public:
    ClippedLabel(const QString &text, SettingsLabels::Style style, int lines, QWidget *parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QString fullText() const { return m_text; }
    // The lines as painted at the present width.
    QStringList shownLines() const { return linesFor(width()); }
    void setFullText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_lines;
};

// The bordered button of the page (also its prominent form, filled with the accent).
QPushButton *button(const QString &text, QWidget *parent, bool prominent = false);

// Takes every item out of `layout`; its widgets are deleted once control returns to the
// event loop.
void clear(QLayout *layout);

} // namespace wm::SharingParts

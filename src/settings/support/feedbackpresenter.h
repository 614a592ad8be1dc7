#pragma once

#include "platform/sharemenu.h"

#include <QObject>
#include <QString>
#include <optional>

namespace wm {

class DesktopApplications;
class Pasteboard;

// The feedback sheet's rules: the draft, the report made from it, and the four ways to pass it
// on (mail program, clipboard, share menu, text file), each chosen by the user. Lives as long as
// one showing of the sheet; nothing of it is stored.
class FeedbackPresenter : public QObject {
    Q_OBJECT
public:
    // What the report says about this program and system.
    struct Versions {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        QString system;
    };
    // The versions of this build and system.
    static Versions current();

    FeedbackPresenter(Pasteboard &pasteboard, DesktopApplications &applications,
                         platform::ShareMenuOpener share, Versions versions,
                         QObject *parent = nullptr);

    const QString &draft() const { return m_draft; }
    // Any change of the draft clears the notice (not the mail error).
    void setDraft(const QString &draft);

    QString supportEmail() const;
    QString reportText() const;
    QString mailLink() const;
    bool isDraftEmpty() const;
    // The placeholder shows only while the draft is exactly empty.
    bool showsPlaceholder() const { return m_draft.isEmpty(); }
    // Copy, export, mail and share: off for a blank draft.
    bool actionsEnabled() const { return !isDraftEmpty(); }

    const std::optional<QString> &notice() const { return m_notice; }
    const std::optional<QString> &mailError() const { return m_mailError; }
    const std::optional<QString> &exportError() const { return m_exportError; }

    // Clears the clipboard, then puts the report on it as one text.
    void copyReport();
    // Starts the desktop's mail handler on the mail link.
    void openMail();
    // Hands the report as one text to the share menu, anchored under `anchor`.
    void share(QObject *anchor);
    // The save dialog's answer: the chosen file, or nothing when it was cancelled. Writes the
    // report's UTF-8 bytes (no byte-order mark, no added line feed).
    void exportTo(const std::optional<QString> &path);
    // The export alert went away.
    void dismissExportError();

Q_SIGNALS:
    void changed();

private:
    Pasteboard &m_pasteboard;
    DesktopApplications &m_applications;
    platform::ShareMenuOpener m_share;
    Versions m_versions;
    QString m_draft;
    std::optional<QString> m_notice;
    std::optional<QString> m_mailError;
    std::optional<QString> m_exportError;
};

} // namespace wm

#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace wm {

// Why a preview action could not hand a file on. The sentence is resolved when the error is
// made and is its what() text.
class ClipPreviewActionError : public std::exception {
public:
    enum class Case {
        unavailable,      // not a regular file, a link, a copy that does not verify, a linked store
        exportLimit,      // too large for the working copy, or the store is full
        unsupportedImage, // markup asked for a file the editable-image check refuses
    };

    explicit ClipPreviewActionError(Case which);

    Case which() const { return m_case; }
    QString description() const { return QString::fromUtf8(m_utf8); }
    const char *what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const ClipPreviewActionError &other) const { return m_case == other.m_case; }

    static const char *sentence(Case which);

private:
    Case m_case;
    QByteArray m_utf8;
};

} // namespace wm

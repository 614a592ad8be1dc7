#pragma once

// Texts that repeat across the entries of one index read, made once.
#include "core/jsoncoding.h"

#include <QString>
#include <QUuid>
#include <QtEndian>
#include <array>
#include <optional>
#include <string_view>

namespace wm {

// One text shared by many strings of one read. Each string handed out holds a reference to
// the text, but the references are counted in one step, when the sharer is done or moves to
// another text: a reference count changed for every string would make each step wait for the
// entries written before it to reach memory. The sharer must be done before any of its strings
// can be released (it is made after the list that holds them, so it ends first).
class SharedText {
public:
    SharedText() = default;
    SharedText(const SharedText &) = delete;
    SharedText &operator=(const SharedText &) = delete;
    ~SharedText() { settle(); }

    // Holds `text` (its own reference) from now on, the previous text's references counted.
    void hold(QString::DataPointer text)
    {
        settle();
        m_text = std::move(text);
    }
    QString::DataPointer &text() { return m_text; }

    // A string of `length` units at `at` within the held text (which is not null).
    QString share(char16_t *at, qsizetype length)
    {
        ++m_uncounted;
        return QString(QString::DataPointer(m_text.d_ptr(), at, length));
    }

private:
    void settle()
    {
        if (m_uncounted > 0)
            m_text.d_ptr()->ref_.fetchAndAddRelaxed(m_uncounted);
        m_uncounted = 0;
    }

    QString::DataPointer m_text;
    int m_uncounted = 0;
};

// The type identifiers and parent ids of one read: one string shared by every entry with the
// same type identifier, and the parent id of a run of entries with the same parent text read
// once. The texts given must stay in place for the whole read. Made after the list that holds
// the entries (see SharedText).
class IndexTexts {
public:
    QString typeIdentifier(std::string_view utf8)
    {
        // The type of the entry before first: entries of one kind often come together.
        for (int k = 0; k < m_typeCount; ++k) {
            const int i = k == 0 ? m_lastType : k == m_lastType ? 0 : k;
            if (same(m_typeTexts[size_t(i)], utf8)) {
                m_lastType = i;
                SharedText &type = m_types[size_t(i)];
                return type.share(type.text().data(), type.text().size);
            }
        }
        QString type = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        if (m_typeCount < sharedTypes && type.data_ptr().d_ptr()) {
            m_typeTexts[size_t(m_typeCount)] = utf8;
            m_types[size_t(m_typeCount++)].hold(type.data_ptr());
        }
        return type;
    }

    // Entries of one folder mostly come one after another: the same text is read once.
    std::optional<QUuid> parentID(std::string_view text)
    {
        if (m_lastParentText.empty() || text != m_lastParentText) {
            m_lastParent = json::uuidFromLatin1(text);
            m_lastParentText = text;
        }
        return m_lastParent;
    }

private:
    // Whether two texts are the same, compared eight bytes at a time where they are that long
    // (the last word overlapping the one before it).
    static bool same(std::string_view a, std::string_view b)
    {
        const size_t size = a.size();
        if (b.size() != size)
            return false;
        if (size < 8)
            return a == b;
        quint64 differ = qFromUnaligned<quint64>(a.data() + size - 8) ^
                         qFromUnaligned<quint64>(b.data() + size - 8);
        for (size_t at = 0; at + 8 < size; at += 8)
            differ |= qFromUnaligned<quint64>(a.data() + at) ^ qFromUnaligned<quint64>(b.data() + at);
        return differ == 0;
    }

    static constexpr int sharedTypes = 16;
    int m_typeCount = 0;
    int m_lastType = 0;
    std::array<std::string_view, sharedTypes> m_typeTexts;
    std::array<SharedText, sharedTypes> m_types;
    std::string_view m_lastParentText;
    std::optional<QUuid> m_lastParent;
};

} // namespace wm

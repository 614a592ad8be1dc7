#include "ui/plaintextdocument.h"

#include "core/async.h"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <malloc.h>

namespace wm::PlainTextDocument {

namespace {

// A document of this many characters or more holds tens of megabytes.
constexpr int largeDocumentCharacters = 1024 * 1024;

} // namespace

QCoro::Task<std::unique_ptr<QTextDocument>> build(QString text, QFont font, qreal margin)
{
    QThread *gui = QCoreApplication::instance()->thread();
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [text = std::move(text), font, margin, gui] {
        auto document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
        document->setDefaultFont(font);
        document->setDocumentMargin(margin);
        document->setPlainText(text);
        document->moveToThread(gui); // with its layout and frames
        return document;
    };
    QCoro::Task<std::unique_ptr<QTextDocument>> building = runInBackground(std::move(work));
    co_return co_await building;
}

void install(QPlainTextEdit *view, std::unique_ptr<QTextDocument> document)
{
    // The view deletes only a document its inner text control made; one handed to it stays
    // alive with its parent. The one it showed before, when an earlier install gave it, goes now.
    QTextDocument *previous = view->document();
    const bool given = previous && previous->parent() == view; // else the view's own: it goes
    document->setParent(view);
    view->setDocument(document.release());
    if (!given)
        return;
    const bool large = previous->characterCount() >= largeDocumentCharacters;
    delete previous;
    // A large document was built on a pool thread, so its memory, freed now, stays with that
    // thread's heap, where only the next document built on the same thread would use it again:
    // it goes back to the system, away from this thread.
    if (large)
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
}

qsizetype textPosition(const QString &text, qsizetype documentPosition)
{
    qsizetype position = 0;
    for (qsizetype i = 0; i < documentPosition && position < text.size(); ++i) {
        if (text.at(position) == QLatin1Char('\r') && position + 1 < text.size() &&
            text.at(position + 1) == QLatin1Char('\n'))
            ++position;
        ++position;
    }
    return position;
}

} // namespace wm::PlainTextDocument

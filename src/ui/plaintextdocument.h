#pragma once

#include <QCoroTask>
#include <QFont>
#include <QString>
#include <memory>

class QPlainTextEdit;
class QTextDocument;

namespace wm::PlainTextDocument {

// The document of a read-only plain text view, built on the thread pool and handed to the GUI
// thread. A text of megabytes takes a second to become a document of a hundred thousand blocks,
// which the view then takes over in a tenth of that; the view lays out only what it shows.
QCoro::Task<std::unique_ptr<QTextDocument>> build(QString text, QFont font, qreal margin);

// Shows the document in the view, which owns it from then on; the document it showed before is
// deleted, so a view holds one document however many it is given.
void install(QPlainTextEdit *view, std::unique_ptr<QTextDocument> document);

// The position in `text` of a position in a document built from it: the document makes one
// position of a CR LF pair and agrees with the text everywhere else.
qsizetype textPosition(const QString &text, qsizetype documentPosition);

} // namespace wm::PlainTextDocument

#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

namespace wm::test {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A throwaway self-signed P-256 certificate, valid for a day, for "localhost", 127.0.0.1 and
// the given extra host names. Made in-process so tests need no files or command-line tools.
TestCertificate makeSelfSignedCertificate(const QStringList &extraHostNames = {});

} // namespace wm::test

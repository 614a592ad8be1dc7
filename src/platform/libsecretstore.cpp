/*
 * Stores, reads and removes secrets in the Secret Service through libsecret's blocking password
 * calls, each keyed by a "service" and an "account" string attribute of one shared schema. A
 * failing call hands its GError to statusOf, which frees it and maps its domain and code to a
 * secretstatus value. A read that comes back empty makes a second, search-based call to tell a
 * locked item from a missing one. The calls block, and secretStoreReaders supplies a small shared
 * pool to run them off the caller's thread.
 */
#include "platform/libsecretstore.h"
#include "platform/secretstorereaders.h"

#include <QThreadPool>

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace wm {

namespace {

// Built once on first call. libsecret ends the attribute list at the first entry with a null name,
// so the third entry is the terminator, and the zero and null fields after the list fill the
// schema's reserved members.
const SecretSchema *genericPasswordSchema()
{
    // Matching ignores the schema name so that items written by other tools with the same two
    // attributes (secret-tool, for one) are the same item.
    static const SecretSchema schema = {
        "org.wrenmantle.Wrenmantle.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Takes ownership of the error and returns its status.
int statusOf(GError *error)
{
    // Anything not matched below stays internal. Order matters: a cancelled operation is also in
    // the G_IO_ERROR domain, so it is tested before the general I/O branch. With the two swapped,
    // a dismissed prompt would read as notAvailable.
    int status = secretstatus::internal;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            status = secretstatus::locked;
        else if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            status = secretstatus::notAvailable;
    } else if (error->domain == G_DBUS_ERROR) {
        // Any D-Bus-level error counts as the service not being available, whatever its code.
        status = secretstatus::notAvailable;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        status = secretstatus::userCanceled;
    } else if (error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR) {
        // No session bus at all, or it could not be started.
        status = secretstatus::notAvailable;
    }
    // The error is freed here, so callers must not touch it after this call.
    g_error_free(error);
    return status;
}

// Searches for every item with the two attributes without asking to unlock any, and reports
// whether at least one of them is locked. A search error is freed and otherwise ignored, which
// leaves the answer false.
bool hasLockedItem(const QByteArray &service, const QByteArray &account)
{
    GError *error = nullptr;
    GList *items = secret_password_search_sync(genericPasswordSchema(), SECRET_SEARCH_ALL, nullptr,
                                               &error, "service", service.constData(), "account",
                                               account.constData(), nullptr);
    if (error)
        g_error_free(error);
    bool locked = false;
    for (GList *item = items; item; item = item->next) {
        if (SECRET_IS_ITEM(item->data) && secret_item_get_locked(SECRET_ITEM(item->data)))
            locked = true;
    }
    // Each list entry holds an object reference, so the list and its items are released together.
    g_list_free_full(items, g_object_unref);
    return locked;
}

} // namespace

QThreadPool &secretStoreReaders()
{
    // Built on first use (function-local static initialisation is thread-safe) and capped at two
    // threads, so at most two blocking secret-store calls run at a time.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(2);
        return created;
    }();
    return *pool;
}

SecretStore::ReadResult LibSecretStore::read(const QString &service, const QString &account)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(
        genericPasswordSchema(), nullptr, &error, "service", serviceUtf8.constData(), "account",
        accountUtf8.constData(), nullptr);
    // Lookup can report an error and still return a value, so the value is released before the
    // error becomes the status.
    if (error) {
        if (value)
            secret_value_unref(value);
        return {statusOf(error), std::nullopt};
    }
    if (!value) {
        // Lookup unlocks when it has to; nothing back can also mean the unlock prompt was
        // dismissed. An item that exists but stays locked must not read as "no pairing".
        return {hasLockedItem(serviceUtf8, accountUtf8) ? secretstatus::locked
                                                        : secretstatus::itemNotFound,
                std::nullopt};
    }
    // The QByteArray copies the bytes before the value is unreferenced, since the pointer belongs
    // to the value.
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return {secretstatus::success, data};
}

int LibSecretStore::save(const QString &service, const QString &account, const QByteArray &data)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    SecretValue *value = secret_value_new(data.constData(), data.size(), "text/plain");
    GError *error = nullptr;
    // The third argument is the item's label, here the service string. Storing under an attribute
    // pair that already exists updates that item instead of adding a second one.
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, serviceUtf8.constData(), value, nullptr,
        &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        return statusOf(error);
    // Without an error, a false result has no status of its own, so it is taken as internal.
    return stored ? secretstatus::success : secretstatus::internal;
}

int LibSecretStore::remove(const QString &service, const QString &account)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(
        genericPasswordSchema(), nullptr, &error, "service", serviceUtf8.constData(), "account",
        accountUtf8.constData(), nullptr);
    if (error)
        return statusOf(error);
    // Clearing returns false when no item matched, which becomes itemNotFound rather than a
    // failure.
    return removed ? secretstatus::success : secretstatus::itemNotFound;
}

} // namespace wm

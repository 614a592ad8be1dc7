#include "platform/libsecretstore.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace wm {

namespace {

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
    int status = secretstatus::internal;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            status = secretstatus::locked;
        else if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            status = secretstatus::notAvailable;
    } else if (error->domain == G_DBUS_ERROR) {
        status = secretstatus::notAvailable;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        status = secretstatus::userCanceled;
    } else if (error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR) {
        // No session bus at all, or it could not be started.
        status = secretstatus::notAvailable;
    }
    g_error_free(error);
    return status;
}

} // namespace

SecretStore::ReadResult LibSecretStore::read(const QString &service, const QString &account)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(
        genericPasswordSchema(), nullptr, &error, "service", serviceUtf8.constData(), "account",
        accountUtf8.constData(), nullptr);
    if (error) {
        if (value)
            secret_value_unref(value);
        return {statusOf(error), std::nullopt};
    }
    if (!value)
        return {secretstatus::itemNotFound, std::nullopt};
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
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, serviceUtf8.constData(), value, nullptr,
        &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        return statusOf(error);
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
    return removed ? secretstatus::success : secretstatus::itemNotFound;
}

} // namespace wm

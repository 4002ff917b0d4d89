#include "SecretServiceCredentialStore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
// The schema of Quorvane's items; the schema name is stored with each item and matched on
// lookup, so another program's "key" attribute never meets ours.
const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = []
    {
        SecretSchema s {};
        s.name = "app.quorvane.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "key";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = nullptr;   // the list's end
        return s;
    }();
    return &schema;
}

const char* const itemLabel = "Quorvane";

juce::String takeMessage (GError*& error)
{
    const juce::String message (error != nullptr ? juce::String::fromUTF8 (error->message)
                                                 : juce::String ("unknown error"));
    g_clear_error (&error);
    return message;
}

// The blocking work of isServiceAnswering: its own connection to the bus, asked whether the
// Secret Service's name has an owner, then the owner pinged without activating anything.
bool probeBus (const juce::String& busAddress, int timeoutMs)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync (
        busAddress.toRawUTF8(),
        (GDBusConnectionFlags) (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr)
    {
        g_clear_error (&error);
        return false;
    }

    bool answers = false;
    if (GVariant* owned = g_dbus_connection_call_sync (
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new ("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE ("(b)"),
            G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error))
    {
        gboolean hasOwner = FALSE;
        g_variant_get (owned, "(b)", &hasOwner);
        g_variant_unref (owned);

        if (hasOwner)
        {
            if (GVariant* pong = g_dbus_connection_call_sync (
                    connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                    "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                    G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &error))
            {
                g_variant_unref (pong);
                answers = true;
            }
        }
    }
    g_clear_error (&error);

    g_dbus_connection_close_sync (connection, nullptr, nullptr);
    g_object_unref (connection);
    return answers;
}
} // namespace

bool SecretServiceCredentialStore::store (const juce::String& key, const juce::String& secret)
{
    const std::lock_guard<std::mutex> lock (mutex);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync (
        credentialSchema(), SECRET_COLLECTION_DEFAULT, itemLabel, secret.toRawUTF8(), nullptr, &error,
        "key", key.toRawUTF8(), nullptr);
    if (error != nullptr || ! stored)
    {
        fail ("store", takeMessage (error));
        return false;
    }
    return true;
}

std::optional<juce::String> SecretServiceCredentialStore::lookup (const juce::String& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync (credentialSchema(), nullptr, &error,
                                                "key", key.toRawUTF8(), nullptr);
    if (error != nullptr)
    {
        secret_password_free (found);
        fail ("lookup", takeMessage (error));
        return std::nullopt;
    }
    if (found == nullptr)
        return std::nullopt;

    const auto secret = juce::String::fromUTF8 (found);
    secret_password_free (found);   // clears the memory before freeing it
    return secret;
}

bool SecretServiceCredentialStore::remove (const juce::String& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    GError* error = nullptr;
    // False without an error means nothing matched: the key holds no secret, as asked.
    secret_password_clear_sync (credentialSchema(), nullptr, &error, "key", key.toRawUTF8(), nullptr);
    if (error != nullptr)
    {
        fail ("remove", takeMessage (error));
        return false;
    }
    return true;
}

juce::String SecretServiceCredentialStore::backendName() const
{
    return "Secret Service";
}

juce::String SecretServiceCredentialStore::getLastError() const
{
    const std::lock_guard<std::mutex> lock (errorMutex);
    return lastError;
}

void SecretServiceCredentialStore::fail (const juce::String& what, const juce::String& message)
{
    const std::lock_guard<std::mutex> lock (errorMutex);
    lastError = what + ": " + message;
}

juce::String SecretServiceCredentialStore::sessionBusAddress()
{
    const char* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr ? juce::String::fromUTF8 (address) : juce::String();
}

bool SecretServiceCredentialStore::isServiceAnswering (const juce::String& busAddress, int timeoutMs)
{
    // Without an address GLib would try to start a bus (autolaunch), which may take long.
    if (busAddress.trim().isEmpty())
        return false;

    // Connecting has no time-out of its own (a bus that accepts and never answers keeps the
    // handshake waiting), so the probe runs on a thread of its own and is waited for here only
    // as long as the time-out. The state is shared so that a late probe finds it still alive.
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool answers = false;
    };
    auto outcome = std::make_shared<Outcome>();

    std::thread ([outcome, busAddress, timeoutMs]
    {
        const bool answers = probeBus (busAddress, timeoutMs);
        const std::lock_guard<std::mutex> lock (outcome->mutex);
        outcome->done = true;
        outcome->answers = answers;
        outcome->finished.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock (outcome->mutex);
    outcome->finished.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return outcome->done; });
    return outcome->done && outcome->answers;
}

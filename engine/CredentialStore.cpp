/*
 * Picks the keyring store if the session bus probe succeeds, else the in-memory one; the choice is
 * not remembered between calls.
 */
#include "CredentialStore.h"

#include "InMemoryCredentialStore.h"
#include "SecretServiceCredentialStore.h"

std::unique_ptr<CredentialStore> CredentialStore::createDefault()
{
    if (SecretServiceCredentialStore::isServiceAnswering (SecretServiceCredentialStore::sessionBusAddress()))
        return std::make_unique<SecretServiceCredentialStore>();
    return std::make_unique<InMemoryCredentialStore>();
}

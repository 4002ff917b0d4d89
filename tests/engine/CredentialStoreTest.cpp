// The credential stores: one contract run against every store (in memory, the caching wrapper,
// the Secret Service one and the wrapper over it), the caching wrapper's own behaviour over a
// counting backend, the bus probe and the choice of the default store.
//
// The Secret Service cases run only under tests/support/with-secret-service.sh (the ctest entry
// engine_secret_service), which starts a private session bus with a throwaway GNOME Keyring;
// there they fail when no service answers. Anywhere else they skip, so that no test ever writes
// to the user's own keyring.
//
// No secret is ever printed: secrets are compared with holds() inside EXPECT_TRUE, whose
// failure message shows the expression and the case's name, not the values.
#include "CachingCredentialStore.h"
#include "CredentialStore.h"
#include "InMemoryCredentialStore.h"
#include "SecretServiceCredentialStore.h"
#include "scoped_environment.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// An entry that holds an empty secret and a key that holds nothing are different answers: with ""
// expected, a found "" passes and an empty optional fails. The comparison ends in a plain bool, so
// the assertion around it has no string to print.
bool holds (const std::optional<juce::String>& found, const juce::String& expected)
{
    return found.has_value() && *found == expected;
}

// juce::String's constructor from a plain char pointer is meant for ASCII, so literals with bytes
// above 127 have to be decoded explicitly through here.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }


//==============================================================================
// Whether this process runs under with-secret-service.sh, which promises a throwaway Secret
// Service on a private bus.
bool underSecretServiceWrapper()
{
    // Only the exact value "1" counts; an unset variable or another value such as "0" leaves the
    // Secret Service cases skipped.
    const char* marker = std::getenv ("QUORVANE_SECRET_SERVICE_TEST");
    return marker != nullptr && juce::String (marker) == "1";
}

// Why the Secret Service promised by with-secret-service.sh does not answer, or "" when it
// does. Decided once per process; the keyring daemon may need a moment to take its name.
const juce::String& secretServiceMissingReason()
{
    // The lambda runs on the first call only, and later callers get the stored answer, so a
    // missing service costs the ten-second wait once rather than in each case.
    static const juce::String reason = []() -> juce::String
    {
        const auto address = SecretServiceCredentialStore::sessionBusAddress();
        if (address.isEmpty())
            return "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";

        // The deadline is tested before each round, so a probe begun just before it may still run
        // its 500 ms. A round without an answer takes the probe's time plus the 100 ms pause,
        // which keeps a probe that fails at once from spinning.
        for (const auto deadline = Clock::now() + std::chrono::seconds (10); Clock::now() < deadline;)
        {
            if (SecretServiceCredentialStore::isServiceAnswering (address, 500))
                return {};
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return "no Secret Service answered on the private session bus within 10 s "
               "(did gnome-keyring-daemon start?)";
    }();
    return reason;
}

// Outside the wrapper the Secret Service cases skip, so that no test ever writes to the user's
// own keyring. Under it they fail when no service answers: a run that was asked to test the
// service never passes without having done so.
#define REQUIRE_SECRET_SERVICE()                                                            \
    if (! underSecretServiceWrapper())                                                      \
        GTEST_SKIP() << "Secret Service cases skipped: not running under "                  \
                        "tests/support/with-secret-service.sh (ctest -R engine_secret_service), " \
                        "and these cases write only to a throwaway keyring, never to the user's own"; \
    else if (! secretServiceMissingReason().isEmpty())                                      \
        FAIL() << "with-secret-service.sh set up a Secret Service, but " << secretServiceMissingReason()

/** A unique key prefix per test, so that runs against one keyring never meet. */
juce::String freshKeyPrefix()
{
    return "quorvane-test-" + juce::Uuid().toDashedString() + "/";
}

//==============================================================================
/** A backend that counts the calls that reach it, can be made to fail, and can hold a store
    call until released (to see who waits for a call in flight). */
class CountingCredentialStore final : public CredentialStore
{
public:
    bool store (const juce::String& key, const juce::String& secret) override
    {
        // The call is counted before it can be held or refused, so the counters show attempts, not
        // successes.
        ++stores;
        if (holdStores)
        {
            // A promise can be set, and its future taken, only once. One object can therefore hold
            // a single store call; a second one with holdStores still on would throw. The signal
            // comes before the wait, so the test knows that the call is inside the backend.
            storeEntered.set_value();
            releaseStore.get_future().wait();
        }
        // A refused store never touches inner, so a test can read inner and see that nothing was
        // written.
        return ! failStores && inner.store (key, secret);
    }
    std::optional<juce::String> lookup (const juce::String& key) override
    {
        ++lookups;
        return inner.lookup (key);
    }
    bool remove (const juce::String& key) override
    {
        ++removes;
        // When removals are set to fail, inner keeps its entry. A later lookup that reached the
        // backend would still find the secret, which is how a test tells a forgotten key from one
        // that was really removed.
        return ! failRemoves && inner.remove (key);
    }
    juce::String backendName() const override { return "counting fake"; }

    InMemoryCredentialStore inner;   // what the backend holds; reading it directly counts nothing
    std::atomic<int> stores { 0 }, lookups { 0 }, removes { 0 };
    bool failStores = false, failRemoves = false;
    bool holdStores = false;
    std::promise<void> storeEntered, releaseStore;
};

//==============================================================================
// The contract every store keeps.

struct StoreKind
{
    // The name becomes the last part of the test's name through kindName(), so it may hold only
    // letters, digits and underscores and must differ from the others in its suite.
    const char* name;
    bool needsSecretService;
    // Called in SetUp() for each test, so no test sees a store object that another one used.
    std::function<std::unique_ptr<CredentialStore>()> make;
};

// Shown as its name in the test listing, not as bytes.
void PrintTo (const StoreKind& kind, std::ostream* os) { *os << kind.name; }

class CredentialStoreContract : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        // The macro returns from SetUp() when it skips or fails, which leaves store null;
        // GoogleTest then passes over the test body but still calls TearDown(). The braces keep
        // the macro's own if and else apart from this if.
        if (GetParam().needsSecretService)
        {
            REQUIRE_SECRET_SERVICE();
        }
        store = GetParam().make();
        ASSERT_NE (store, nullptr);
    }

    // Runs after a failed assertion too. Many of the keys are gone by then, so the results of
    // these removals are ignored; the null check covers a SetUp() that ended before it made a
    // store.
    void TearDown() override
    {
        // Leaves nothing behind in a keyring that outlives the test.
        if (store != nullptr)
            for (const auto& key : used)
                store->remove (key);
    }

    // Tests take their keys from here so that TearDown() knows them. The key is noted before
    // anything is stored under it, so a test that stops halfway is still cleaned up. Asking twice
    // for one name gives the same key and a single note; the comparison minds case, so "Entry" and
    // "entry" are both kept.
    juce::String key (const juce::String& name)
    {
        used.addIfNotAlreadyThere (prefix + name);
        return prefix + name;
    }

    /** Why the store failed, when it can say. */
    juce::String why() const
    {
        // The cast succeeds only when the store under test is itself the Secret Service one; for
        // the other kinds the text is empty. Assertions evaluate their message only on failure, so
        // the error is read just after the call that failed.
        if (auto* service = dynamic_cast<SecretServiceCredentialStore*> (store.get()))
            return " (" + service->getLastError() + ")";
        return {};
    }

    std::unique_ptr<CredentialStore> store;
    // GoogleTest builds a new fixture object for each test, so each test gets its own prefix, and
    // the prefix stays the same for all keys of that test.
    const juce::String prefix = freshKeyPrefix();
    juce::StringArray used;
};

struct SecretCase { const char* what; juce::String secret; };

// Each case pairs a description, which may be printed, with a secret, which may not. The long one
// is 16 characters repeated 256 times, 4096 in all. The list is built once and shared by
// reference.
const std::vector<SecretCase>& secretCases()
{
    static const std::vector<SecretCase> cases {
        { "plain ASCII", "hunter2" },
        { "empty", "" },
        { "one space", " " },
        { "leading and trailing spaces", "  pass word  " },
        { "quotes, backslashes, format and glob characters", "'\"\\%s%n*?[a-z]{}$(x);&|<>" },
        { "new lines and tabs", "line one\nline two\r\n\tend" },
        { "Latin with diacritics", utf8 ("Grüße, Ærøskøbing, façade") },
        { "Cyrillic and Greek", utf8 ("пароль κωδικός") },
        { "CJK", utf8 ("密码パスワード비밀번호") },
        { "right to left", utf8 ("كلمة السر סיסמה") },
        { "outside the Basic Multilingual Plane", utf8 ("\xf0\x9f\x94\x91\xf0\x9f\x8e\xb9\xf0\x9d\x84\x9e") },
        { "combining marks", utf8 ("e\xcc\x81\xcc\x80o\xcc\x88") },
        { "long", juce::String::repeatedString ("0123456789abcdef", 256) },
    };
    return cases;
}

TEST_P (CredentialStoreContract, EverySecretComesBackAsStored)
{
    int n = 0;
    for (const auto& c : secretCases())
    {
        // Each case has its own key, "secret-0", "secret-1" and so on, so a store that failed
        // cannot be hidden by the secret of the case before it.
        const auto k = key ("secret-" + juce::String (n++));
        EXPECT_TRUE (store->store (k, c.secret)) << c.what << why();
        EXPECT_TRUE (holds (store->lookup (k), c.secret)) << c.what << why();
    }
}

TEST_P (CredentialStoreContract, StoringAgainReplacesTheSecret)
{
    const auto k = key ("entry");
    // The empty version follows a longer one, so a store that took "" for "leave it alone" would
    // still return "first". The last version repeats the first, which shows that an earlier value
    // can come back after others.
    const juce::String versions[] = { "first", "", utf8 ("zweite Fassung äöü"), "first" };
    for (const auto& secret : versions)
    {
        ASSERT_TRUE (store->store (k, secret)) << why();
        EXPECT_TRUE (holds (store->lookup (k), secret)) << "after replacing it with the version of length "
                                                         << secret.length();
    }
}

TEST_P (CredentialStoreContract, AKeyWithoutASecretIsNothing)
{
    const auto never = key ("never-stored");
    EXPECT_FALSE (store->lookup (never).has_value()) << why();
    EXPECT_TRUE (store->remove (never)) << "removing a key that holds nothing is no failure" << why();
    // Looks again after the removal, since removing an absent key must not create an entry for it.
    EXPECT_FALSE (store->lookup (never).has_value());

    const auto k = key ("stored-then-removed");
    ASSERT_TRUE (store->store (k, "secret")) << why();
    EXPECT_TRUE (store->remove (k)) << why();
    EXPECT_FALSE (store->lookup (k).has_value());
    EXPECT_TRUE (store->remove (k)) << "a second removal" << why();

    // The key can be used again.
    ASSERT_TRUE (store->store (k, "again")) << why();
    EXPECT_TRUE (holds (store->lookup (k), "again"));
}

// The test removes first and expects second to survive, so the order within a pair matters: with
// "entry-1" first, a removal that matched by prefix would also take "entry-10".
struct KeyPair { const char* what; juce::String first, second; };

TEST_P (CredentialStoreContract, KeysThatDifferSlightlyNeverShareASecret)
{
    const KeyPair pairs[] = {
        { "one a prefix of the other", "entry-1", "entry-10" },
        { "a trailing separator", "user:1", "user:1:" },
        { "case", "Entry", "entry" },
        { "a trailing space", "key", "key " },
        { "a leading space", "key", " key" },
        { "slash and backslash", "a/b", "a\\b" },
        { "a glob character and a letter", "k*", "kx" },
        { "a percent sign", "k%", "k%25" },
        { "Unicode normalisation forms (precomposed and combining)", utf8 ("caf\xc3\xa9"), utf8 ("cafe\xcc\x81") },
        { "user and group password of one entry", "3f2a9c/user", "3f2a9c/group" },
    };

    int n = 0;
    for (const auto& p : pairs)
    {
        // The tag keeps the pairs apart, since "key" and "k%"-like names recur or resemble each
        // other across rows. Within a pair the tag is the same, so the two full keys differ only
        // where the row says.
        const auto tag = "pair-" + juce::String (n++) + "/";
        const auto a = key (tag + p.first), b = key (tag + p.second);
        // Each secret contains its own key, so an answer from the wrong entry cannot pass for the
        // right one. Both are stored before either is read; otherwise a second store that
        // overwrote the first would go unseen.
        const auto secretA = "secret of " + a, secretB = "secret of " + b;

        ASSERT_TRUE (store->store (a, secretA)) << p.what << why();
        ASSERT_TRUE (store->store (b, secretB)) << p.what << why();
        EXPECT_TRUE (holds (store->lookup (a), secretA)) << p.what;
        EXPECT_TRUE (holds (store->lookup (b), secretB)) << p.what;

        EXPECT_TRUE (store->remove (a)) << p.what << why();
        EXPECT_FALSE (store->lookup (a).has_value()) << p.what;
        EXPECT_TRUE (holds (store->lookup (b), secretB)) << p.what << ": removing one took the other";
    }
}

TEST_P (CredentialStoreContract, EntriesWithTheSamePasswordStaySeparate)
{
    // Both entries hold the same text, so a store that kept or found its items by secret instead
    // of by key would change or remove them together.
    const auto a = key ("entry-a"), b = key ("entry-b");
    ASSERT_TRUE (store->store (a, "shared")) << why();
    ASSERT_TRUE (store->store (b, "shared")) << why();

    ASSERT_TRUE (store->store (a, "changed")) << why();
    EXPECT_TRUE (holds (store->lookup (b), "shared")) << "changing one entry's password changed the other's";

    EXPECT_TRUE (store->remove (a)) << why();
    EXPECT_TRUE (holds (store->lookup (b), "shared")) << "removing one entry removed the other";
}

// The engine's use: a user and a group password for each recent connection; the list is cut
// to ten and single entries are removed.
TEST_P (CredentialStoreContract, CuttingTheRecentListRemovesOnlyTheCutEntries)
{
    // Twelve entries make 24 secrets. Entries 10 and 11 lose both of theirs and entry 3 loses its
    // user password, so five are removed and 19 must still be found.
    const int entries = 12, kept = 10;
    auto userKey = [this] (int i) { return key ("recent-" + juce::String (i) + "/user"); };
    auto groupKey = [this] (int i) { return key ("recent-" + juce::String (i) + "/group"); };
    auto userSecret = [] (int i) { return "user password " + juce::String (i); };
    auto groupSecret = [] (int i) { return "group password " + juce::String (i); };

    for (int i = 0; i < entries; ++i)
    {
        ASSERT_TRUE (store->store (userKey (i), userSecret (i))) << why();
        ASSERT_TRUE (store->store (groupKey (i), groupSecret (i))) << why();
    }
    for (int i = kept; i < entries; ++i)
    {
        EXPECT_TRUE (store->remove (userKey (i))) << why();
        EXPECT_TRUE (store->remove (groupKey (i))) << why();
    }
    EXPECT_TRUE (store->remove (userKey (3))) << why();   // one entry removed by the user

    for (int i = 0; i < entries; ++i)
    {
        // True for 3, 10 and 11. It applies to the user password only: entry 3 keeps its group
        // password, so the group check below tests i >= kept alone.
        const bool gone = i >= kept || i == 3;
        if (gone)
            EXPECT_FALSE (store->lookup (userKey (i)).has_value()) << "entry " << i;
        else
            EXPECT_TRUE (holds (store->lookup (userKey (i)), userSecret (i))) << "entry " << i;

        if (i >= kept)
            EXPECT_FALSE (store->lookup (groupKey (i)).has_value()) << "entry " << i;
        else
            EXPECT_TRUE (holds (store->lookup (groupKey (i)), groupSecret (i))) << "entry " << i;
    }
}

TEST_P (CredentialStoreContract, NamesItsBackend)
{
    EXPECT_FALSE (store->backendName().trim().isEmpty());
}

std::string kindName (const ::testing::TestParamInfo<StoreKind>& info) { return info.param.name; }

// Neither kind needs a service, so these cases run everywhere. The second puts the wrapper over a
// counting backend left at its defaults, which neither fails nor holds calls.
INSTANTIATE_TEST_SUITE_P (InMemory, CredentialStoreContract,
    ::testing::Values (StoreKind { "InMemory", false, [] { return std::make_unique<InMemoryCredentialStore>(); } },
                       StoreKind { "CachingOverCountingFake", false, []
                                   {
                                       return std::make_unique<CachingCredentialStore> (
                                           std::make_unique<CountingCredentialStore>());
                                   } }),
    kindName);

// Named so that --gtest_filter='SecretService*' picks them.
INSTANTIATE_TEST_SUITE_P (SecretService, CredentialStoreContract,
    ::testing::Values (StoreKind { "SecretService", true, [] { return std::make_unique<SecretServiceCredentialStore>(); } },
                       StoreKind { "CachingOverSecretService", true, []
                                   {
                                       return std::make_unique<CachingCredentialStore> (
                                           std::make_unique<SecretServiceCredentialStore>());
                                   } }),
    kindName);

//==============================================================================
// The caching wrapper over a counting backend.

struct CachingFixture
{
    // The raw pointer is taken before the move, because owned is null afterwards. The wrapper owns
    // the backend, so the pointer may be used only while caching is alive.
    CachingFixture()
    {
        auto owned = std::make_unique<CountingCredentialStore>();
        backend = owned.get();
        caching = std::make_unique<CachingCredentialStore> (std::move (owned));
    }
    CountingCredentialStore* backend;
    std::unique_ptr<CachingCredentialStore> caching;
};

TEST (CachingCredentialStore, ReadsEachKeyThroughOnce)
{
    struct Case { const char* what; bool heldBefore; };
    for (const Case c : { Case { "a secret kept in an earlier session", true },
                          Case { "a key that holds nothing", false } })
    {
        CachingFixture f;
        // Written straight into inner, so the wrapper has not seen the secret and has to ask the
        // backend for it.
        if (c.heldBefore)
            f.backend->inner.store ("k", "from before");

        for (int i = 0; i < 3; ++i)
        {
            const auto found = f.caching->lookup ("k");
            if (c.heldBefore)
                EXPECT_TRUE (holds (found, "from before")) << c.what << ", lookup " << i;
            else
                EXPECT_FALSE (found.has_value()) << c.what << ", lookup " << i;
        }
        // Three lookups reach the backend once, also when the key holds nothing: the wrapper has
        // to remember "nothing here" as an answer of its own. The count then goes to 2 for another
        // key and to 3 after the cache is cleared.
        EXPECT_EQ (f.backend->lookups.load(), 1) << c.what;

        f.caching->lookup ("other");
        EXPECT_EQ (f.backend->lookups.load(), 2) << c.what << ": each key is read through on its own";

        f.caching->clearCache();
        f.caching->lookup ("k");
        EXPECT_EQ (f.backend->lookups.load(), 3) << c.what << ": a cleared copy reads through again";
    }
}

TEST (CachingCredentialStore, WritesGoThroughAndAreServedFromMemory)
{
    CachingFixture f;

    ASSERT_TRUE (f.caching->store ("k", "secret"));
    EXPECT_EQ (f.backend->stores.load(), 1);
    EXPECT_TRUE (holds (f.backend->inner.lookup ("k"), "secret")) << "the store did not reach the backend";
    EXPECT_TRUE (holds (f.caching->lookup ("k"), "secret"));
    // Still zero although the test has read the backend's contents, because those reads went to
    // inner and pass the counter by.
    EXPECT_EQ (f.backend->lookups.load(), 0) << "a secret just stored is known without asking the backend";

    ASSERT_TRUE (f.caching->store ("k", "replaced"));
    EXPECT_TRUE (holds (f.backend->inner.lookup ("k"), "replaced"));
    EXPECT_TRUE (holds (f.caching->lookup ("k"), "replaced"));

    ASSERT_TRUE (f.caching->remove ("k"));
    EXPECT_EQ (f.backend->removes.load(), 1);
    EXPECT_FALSE (f.backend->inner.lookup ("k").has_value()) << "the removal did not reach the backend";
    EXPECT_FALSE (f.caching->lookup ("k").has_value());
    EXPECT_EQ (f.backend->lookups.load(), 0) << "a key just removed is known to hold nothing";

    // A key removed without ever being read is written through too.
    f.backend->inner.store ("unread", "old");
    ASSERT_TRUE (f.caching->remove ("unread"));
    EXPECT_FALSE (f.backend->inner.lookup ("unread").has_value());
}

TEST (CachingCredentialStore, ABackendFailureIsReportedAndTheSessionGoesOn)
{
    {
        CachingFixture f;
        f.backend->failStores = true;
        EXPECT_FALSE (f.caching->store ("k", "secret")) << "a store the backend refused must say so";
        // Shows that the backend holds nothing, so the secret found next can only come from the
        // wrapper's memory.
        EXPECT_FALSE (f.backend->inner.lookup ("k").has_value());
        EXPECT_TRUE (holds (f.caching->lookup ("k"), "secret")) << "the session keeps the secret in memory";
    }
    {
        CachingFixture f;
        f.backend->inner.store ("k", "secret");
        f.backend->failRemoves = true;
        EXPECT_FALSE (f.caching->remove ("k")) << "a removal the backend refused must say so";
        // The backend still holds the secret here, so a lookup that read through would find it.
        // Finding nothing shows that the wrapper remembers the removal even though the backend
        // refused it.
        EXPECT_FALSE (f.caching->lookup ("k").has_value()) << "the session forgets the secret all the same";
    }
}

TEST (CachingCredentialStore, ALookupFromMemoryDoesNotWaitForABackendCallInFlight)
{
    CachingFixture f;
    // Stored before holdStores is set, so this call passes straight through and leaves the
    // backend's one-time promises unused for the slow store.
    ASSERT_TRUE (f.caching->store ("saved", "secret"));
    ASSERT_TRUE (f.caching->lookup ("saved").has_value());

    f.backend->holdStores = true;
    auto slowStore = std::async (std::launch::async, [&] { return f.caching->store ("slow", "other"); });
    // Waits until the slow store is inside the backend. Without this the lookup could run first
    // and pass without having met a busy backend.
    ASSERT_EQ (f.backend->storeEntered.get_future().wait_for (std::chrono::seconds (5)), std::future_status::ready);

    // The state save's lookup, on another thread while the backend is busy.
    auto save = std::async (std::launch::async, [&] { return f.caching->lookup ("saved"); });
    // The result is only noted here and asserted after the release. A future from std::async waits
    // for its thread when destroyed, so leaving the test while the store is still held would hang
    // it.
    const bool finished = save.wait_for (std::chrono::seconds (2)) == std::future_status::ready;

    f.backend->releaseStore.set_value();
    EXPECT_TRUE (slowStore.get());
    ASSERT_TRUE (finished) << "a cached lookup waited for the backend's store of another key";
    EXPECT_TRUE (holds (save.get(), "secret"));
    EXPECT_TRUE (holds (f.caching->lookup ("slow"), "other"));
}

TEST (CachingCredentialStore, NamesItsBackend)
{
    CachingFixture f;
    EXPECT_EQ (f.caching->backendName(), "counting fake");
}

//==============================================================================
// The bus probe and the default store, without a service.

TEST (SecretServiceProbe, RefusesQuicklyWhereNoServiceCanAnswer)
{
    const auto missingSocket = juce::File::createTempFile (".no-bus");
    // The rows go from no address at all, through text that is no address, to well-formed
    // addresses at which no bus is expected to listen.
    const juce::String addresses[] = {
        "",
        "   ",
        "not a bus address",
        "unix:path=" + missingSocket.getFullPathName(),
        "tcp:host=127.0.0.1,port=1",
    };
    for (const auto& address : addresses)
    {
        const auto start = Clock::now();
        EXPECT_FALSE (SecretServiceCredentialStore::isServiceAnswering (address, 1000)) << "address '" << address << "'";
        // The probe gets 1000 ms and the check allows 1500, which leaves half a second for a busy
        // machine.
        EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (1500)) << "address '" << address << "'";
    }
}

/** A unix socket that takes connections and never says a word: a bus that hangs. */
struct SilentBus
{
    // Nothing ever accepts a connection. The kernel completes it from the listen queue, so a
    // client connects without trouble and then waits for a reply that does not come. Both tests
    // assert listening first, since a failed bind would turn this into the case of a missing bus.
    SilentBus()
    {
        path = juce::File::createTempFile (".silent-bus").getFullPathName();
        fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un where {};
        where.sun_family = AF_UNIX;
        // The size limits the copy to the address's fixed path field, including the terminating
        // null.
        path.copyToUTF8 (where.sun_path, sizeof (where.sun_path));
        listening = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&where), sizeof (where)) == 0
                    && ::listen (fd, 8) == 0;
    }
    ~SilentBus()
    {
        // Closing the socket resets the waiting handshake, so the probe's thread ends too.
        if (fd >= 0)
            ::close (fd);
        ::unlink (path.toRawUTF8());
    }
    juce::String path;
    int fd = -1;
    bool listening = false;
};

TEST (SecretServiceProbe, GivesUpOnABusThatNeverAnswers)
{
    SilentBus bus;
    ASSERT_TRUE (bus.listening);

    const auto start = Clock::now();
    EXPECT_FALSE (SecretServiceCredentialStore::isServiceAnswering ("unix:path=" + bus.path, 300));
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (1500)) << "the probe waited past its time-out";
}

TEST (CredentialStoreDefault, FallsBackToMemoryQuicklyWithoutAService)
{
    SilentBus silent;
    ASSERT_TRUE (silent.listening);
    // Case keeps bare char pointers, so the strings behind them are named variables that outlive
    // the loop.
    const auto silentAddress = ("unix:path=" + silent.path).toStdString();
    const auto missingAddress = "unix:path=" + juce::File::createTempFile (".no-bus").getFullPathName().toStdString();

    struct Case { const char* what; const char* address; };
    for (const Case c : { Case { "no session bus address", nullptr },
                          Case { "an address where no bus listens", missingAddress.c_str() },
                          Case { "a bus that never answers", silentAddress.c_str() } })
    {
        // Has to be set before createDefault(), which takes no address and makes its choice during
        // the call.
        const ScopedEnvironment env ("DBUS_SESSION_BUS_ADDRESS", c.address);
        const auto start = Clock::now();
        const auto store = CredentialStore::createDefault();
        EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (2500)) << c.what;

        ASSERT_NE (store, nullptr) << c.what;
        EXPECT_EQ (store->backendName(), InMemoryCredentialStore().backendName()) << c.what;
        // Being chosen is not enough: the fallback must also keep a secret for the session.
        ASSERT_TRUE (store->store ("k", "secret")) << c.what;
        EXPECT_TRUE (holds (store->lookup ("k"), "secret")) << c.what;
    }
}

//==============================================================================
// The Secret Service store against the throwaway service.

TEST (SecretServiceDefault, IsChosenWhenAServiceAnswers)
{
    REQUIRE_SECRET_SERVICE();
    EXPECT_TRUE (SecretServiceCredentialStore::isServiceAnswering (SecretServiceCredentialStore::sessionBusAddress()));
    const auto store = CredentialStore::createDefault();
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store->backendName(), SecretServiceCredentialStore().backendName());
}

// Three separate store objects take part, so what the reader finds, or the last one no longer
// finds, must come from the keyring and not from an object's memory. There is no fixture here to
// clean up, so the test removes its own key.
TEST (SecretServiceCredentialStore, SecretsOutliveTheStoreObject)
{
    REQUIRE_SECRET_SERVICE();
    const auto k = freshKeyPrefix() + "kept";
    {
        SecretServiceCredentialStore writer;
        ASSERT_TRUE (writer.store (k, utf8 ("across sessions ✓"))) << writer.getLastError();
    }
    SecretServiceCredentialStore reader;
    EXPECT_TRUE (holds (reader.lookup (k), utf8 ("across sessions ✓"))) << reader.getLastError();
    EXPECT_TRUE (reader.remove (k)) << reader.getLastError();

    SecretServiceCredentialStore later;
    EXPECT_FALSE (later.lookup (k).has_value()) << "a removed secret came back";
    // Finding nothing is an ordinary answer and must not leave an error text behind.
    EXPECT_TRUE (later.getLastError().isEmpty()) << later.getLastError();
}

// The schema name, the attribute and the label are how the keyring finds and shows Quorvane's
// items: a change would lose every password users kept with an earlier version.
TEST (SecretServiceCredentialStore, ItemsKeepTheirSchemaAttributeAndLabel)
{
    REQUIRE_SECRET_SERVICE();
    const auto k = freshKeyPrefix() + "schema";
    SecretServiceCredentialStore store;
    ASSERT_TRUE (store.store (k, "schema check")) << store.getLastError();

    // Zero-filled because libsecret reads the attribute list up to the first entry without a name.
    // The schema is spelt out here instead of being taken from the store, so that a change on the
    // store's side makes the search miss.
    SecretSchema schema {};
    schema.name = "app.quorvane.Credential";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0].name = "key";
    schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;

    GError* error = nullptr;
    GHashTable* attributes = secret_attributes_build (&schema, "key", k.toRawUTF8(), nullptr);
    // SECRET_SEARCH_ALL returns every match instead of just one, so the count below would show a
    // duplicate. SECRET_SEARCH_LOAD_SECRETS fetches the secrets along with the items, which
    // secret_item_get_secret() relies on.
    GList* items = secret_service_search_sync (nullptr, &schema, attributes,
                                               (SecretSearchFlags) (SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK
                                                                    | SECRET_SEARCH_LOAD_SECRETS),
                                               nullptr, &error);
    g_hash_table_unref (attributes);
    ASSERT_EQ (error, nullptr) << error->message;
    ASSERT_EQ (g_list_length (items), 1u) << "items under the schema and key";

    auto* item = static_cast<SecretItem*> (items->data);
    // The label is a new string for the caller to free, and the secret below is a reference for
    // the caller to release. The item itself belongs to the list, so it is used only until the
    // list is freed.
    gchar* label = secret_item_get_label (item);
    EXPECT_STREQ (label, "Quorvane");
    g_free (label);
    SecretValue* value = secret_item_get_secret (item);
    ASSERT_NE (value, nullptr);
    // Compared before the unref, because the text belongs to the value.
    EXPECT_TRUE (juce::String::fromUTF8 (secret_value_get_text (value)) == "schema check") << "the item's secret";
    secret_value_unref (value);
    g_list_free_full (items, g_object_unref);

    EXPECT_TRUE (store.remove (k)) << store.getLastError();
}

} // namespace

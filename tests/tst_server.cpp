// What only a shared store has: other people changing the fields while a window is open, a
// role that owns no more than its two tables, a connection that can be lost, values the server
// cannot hold, and an address that must be neither kept nor shown with its secrets.

#include "support/testserver.h"
#include "support/testsupport.h"

#include "app/settings.h"
#include "record/form1.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/fielddefinition.h"
#include "store/fieldrules.h"
#include "store/searchindex.h"
#include "store/statement.h"

#include <QtTest>
#include <QtWidgets>
#include <future>

class ServerTest : public QObject {
    Q_OBJECT

  private slots:
    void fieldsChangedElsewhereAreTakenUpOnRebuild_data() { storeRows(); }
    void fieldsChangedElsewhereAreTakenUpOnRebuild();
    void searchDocumentIsMadeOnceByTwoFirstSearches();
    void lostConnectionIsReportedAndTheNextCommandsConnectAgain();
    void storeHandsOutOnlyIdleConnectionsAgain();
    void addressIsKeptAndToldOnlyWithoutSecrets_data();
    void addressIsKeptAndToldOnlyWithoutSecrets();
};

namespace {
// Runs the program itself: its exit code and all it printed.
std::pair<int, QString> runCaught(const QStringList& arguments) {
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(LEDGERLOOM_PROGRAM, arguments);
    return {program.waitForFinished(60000) ? program.exitCode() : -1, program.readAll()};
}
} // namespace

void ServerTest::fieldsChangedElsewhereAreTakenUpOnRebuild() {
    QFETCH(StoreKind, store);
    TestEnvironment env(store);
    env.addFields(2);
    env.addRecords({{"a1", "b1"}});
    if (env.onServer()) { // the program needs no more rights than owning its two tables
        env.execute("DROP TABLE \"SearchDocument\"; DROP FUNCTION \"SearchDocumentKeep\" CASCADE");
        OtherProgram(TestServer::shared().superuserConnection(env.server()))
            .rows("DO $$BEGIN EXECUTE format('ALTER DATABASE %I OWNER TO postgres', "
                  "current_database()); END$$");
    }
    ScriptedMessages messages;
    auto window = startRecordWindow(messages, env);
    QVERIFY(window);
    Connection other; // another person's field list
    other.Open(env.connectionString());
    addFieldToTables(other, {"Added", "Textfield", "8", ""});
    deleteFieldFromTables(other, "F1");
    other.Execute("UPDATE \"CustomTable\" SET \"Added\" = 'new'");
    window->Form_Activate(); // the window comes to the front again
    settle(*window);
    QCOMPARE(window->shownCaptions(), QStringList({"F2", "Added"}));
    QCOMPARE(textBox(*window, 1)->text(), QString("new"));
    press(*window, "PushButton1");
    textBox(*window, 0)->setText("b2");
    press(*window, "PushButton6");
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(env.query("SELECT \"F2\", \"Added\" FROM \"CustomTable\""),
             QList<QVariantList>({{"b2", "new"}}));
    SearchIndex::build(other); // as the first search does, without the right to make tables
    QCOMPARE(RecordSearch(env.store(), {"F2", "Added"}, "new").run(), std::vector<qint64>{1});
}

// In a database of an older version, a first search that waited for another's document makes
// it no second time.
void ServerTest::searchDocumentIsMadeOnceByTwoFirstSearches() {
    TestEnvironment env(StoreKind::Server);
    env.addFields(1);
    env.addRecords({{"one"}});
    env.execute("DROP TABLE \"SearchDocument\"; DROP FUNCTION \"SearchDocumentKeep\" CASCADE");
    Connection first, second;
    first.Open(env.connectionString());
    second.Open(env.connectionString());
    std::future<void> waiting; // joined after the transaction is over, whatever happens
    Transaction transaction(first);
    SearchIndex::buildWithinTransaction(first);
    Statement made(first, "SELECT xmin::text FROM \"SearchDocument\"");
    QVERIFY(made.step());
    waiting = std::async(std::launch::async, [&] { SearchIndex::build(second); });
    QTRY_VERIFY(!env.query("SELECT 1 FROM pg_locks WHERE NOT granted").isEmpty());
    transaction.commit();
    waiting.get();
    QCOMPARE(env.query("SELECT xmin::text FROM \"SearchDocument\""),
             QList<QVariantList>{{made.column(0)}});
}

// A restart of the server cuts every connection: Save says so and keeps the typed text, and the
// next Save, like the next search (whose last connection waited for it), connects again.
void ServerTest::lostConnectionIsReportedAndTheNextCommandsConnectAgain() {
    TestEnvironment env(StoreKind::Server);
    env.addFields(1);
    env.addRecords({{"stored"}, {"other"}});
    ScriptedMessages messages;
    auto window = startRecordWindow(messages, env);
    QVERIFY(window);
    QVERIFY2(window->windowTitle().startsWith("Ledgerloom - database ledgerloom_test_"),
             qPrintable(window->windowTitle()));
    const Store store = env.store(); // which keeps the search's connection for the next
    const auto search = [&](const QString& text) {
        return RecordSearch(store, {"F1"}, text).run();
    };
    QCOMPARE(search("stored"), std::vector<qint64>{1});
    press(*window, "PushButton1");
    textBox(*window, 0)->setText("typed");
    QVERIFY(TestServer::shared().restart());
    press(*window, "PushButton6");
    VERIFY_SAID_ONCE(messages, "connection to the server was lost", "what you typed is kept");
    QVERIFY(window->mEditing());
    QCOMPARE(textBox(*window, 0)->text(), QString("typed"));
    messages.clear();
    press(*window, "PushButton6");
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(search("typed"), std::vector<qint64>{1});

    // The server's text ends at a NUL: cutting the value there would store another one.
    press(*window, "PushButton1");
    textBox(*window, 0)->setText(QString("be") + QChar(0) + "fore");
    press(*window, "PushButton6");
    VERIFY_SAID_ONCE(messages, "NUL character");
    QCOMPARE(env.query("SELECT \"F1\" FROM \"CustomTable\" WHERE \"ID\" = 1"),
             QList<QVariantList>({{"typed"}}));
}

// A connection given back to the store is handed out again, as the server's process (and its
// catalog read) is costly; one given back inside a transaction never is.
void ServerTest::storeHandsOutOnlyIdleConnectionsAgain() {
    TestEnvironment env(StoreKind::Server);
    const Store store = env.store();
    const auto process = [](Connection& connection) {
        Statement read(connection, "SELECT pg_backend_pid()");
        return read.step() ? read.columnInt64(0) : 0;
    };
    const qint64 first = process(*store.open());
    QCOMPARE(process(*store.open()), first);
    {
        const auto writing = store.open();
        QCOMPARE(process(*writing), first);
        writing->engine().beginWrite();
    }
    QVERIFY(process(*store.open()) != first);
}

void ServerTest::addressIsKeptAndToldOnlyWithoutSecrets_data() {
    QTest::addColumn<QString>("address"); // "%1" stands for the test database's address
    QTest::addColumn<QString>("said");    // empty: the address is kept
    QTest::newRow("password") << QString("%1 password=S3cret") << "holds a password";
    QTest::newRow("key passphrase") << QString("%1 sslpassword=S3cret") << "holds a password";
    QTest::newRow("password in a URI")
        << QString("postgresql://u:S3cret@/db") << "holds a password";
    QTest::newRow("malformed URI")
        << QString("postgresql://u:S3cret@[::1:5432/db") << "cannot be reached";
    QTest::newRow("bad escape in a password")
        << QString("postgresql://u:S3cr%zzet@localhost/db") << "cannot be reached";
    QTest::newRow("no secret") << QString("%1") << "";
}

void ServerTest::addressIsKeptAndToldOnlyWithoutSecrets() {
    QFETCH(QString, address);
    QFETCH(QString, said);
    TestEnvironment env(StoreKind::Server);
    address.replace("%1", env.server());
    const auto [code, told] = runCaught({"--set-server", address});
    QVERIFY2(told.contains(said) && !told.contains("S3cr"), qPrintable(told));
    QCOMPARE(code, said.isEmpty() ? 0 : 1);
    QCOMPARE(GetSetting("Server", "none"), said.isEmpty() ? address : "none");
    QCOMPARE(runCaught({"--clear-server"}).first, 0);
    QCOMPARE(GetSetting("Server", "none"), QString());
}

QTEST_MAIN(ServerTest)
#include "tst_server.moc"

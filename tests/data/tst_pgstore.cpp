// The directory on a PostgreSQL server: read, searched, sorted and changed
// like a file, never over someone else's change, and other people's changes
// arriving while it is open. Every case runs against a throwaway server.
#include "../common/PgTestServer.h"
#include "../common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataError.h"
#include "data/PgStore.h"
#include "data/SocketWait.h"
#include "data/Store.h"
#include "data/Table.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <libpq-fe.h>

#include <functional>
#include <memory>

namespace {

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DataError& e) {
        return e.message();
    }
    return {};
}

// Sarvino.mdb holding a link, and a table open on it.
struct Directory {
    explicit Directory(const QString& link)
    {
        QFile file(dir.filePath(QStringLiteral("Sarvino.mdb")));
        if (file.open(QIODevice::WriteOnly))
            file.write(link.toUtf8() + '\n');
        file.close();
        connection.setConnectionString(file.fileName());
        table.setConnection(&connection);
        table.setTableName(directoryTableName());
        table.setFields(directoryFields());
    }
    void open()
    {
        table.open();
        table.waitUntilLoaded();
        QCoreApplication::processEvents();
    }
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < table.recordCount(); ++row) {
            if (table.valueAt(row, 1) == name)
                return row;
        }
        return -1;
    }
    QTemporaryDir dir;
    Connection connection;
    Table table;
};

} // namespace

class TestPgStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void load();
    void filterAndSort();
    void editAndDelete();
    void refusedWrites_data();
    void refusedWrites();
    void lockWait();
    void eventsDuringWrite_data();
    void eventsDuringWrite();
    void readOnly_data();
    void readOnly();
    void serverRestart();
    void badLinks_data();
    void badLinks();
    void firstHostDown();
    void remoteChanges();
    void remoteChangeToRecordBeingEdited();
    void catchUpAfterReconnect();
    void convert();

private:
    std::unique_ptr<PgTestServer> m_server;
    QString value(qint64 key, const QString& field)
    {
        return m_server->exec(
            QStringLiteral("SELECT coalesce(\"%1\", '<null>') FROM главная WHERE \"Код\" = %2").arg(field).arg(key));
    }
};

void TestPgStore::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    if (!m_server->unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no throwaway PostgreSQL server: ") + m_server->unavailable()));
    PgStore::setTimeouts(3, 3000, 1000);
}

void TestPgStore::init()
{
    m_server->exec(QStringLiteral("DROP TABLE IF EXISTS главная CASCADE; DROP TABLE IF EXISTS other"));
    m_server->exec(QString::fromUtf8(PgStore::createTableSql()));
    m_server->exec(QString::fromUtf8(PgStore::notifyTriggerSql(directoryTableName(), QStringLiteral("Код"))));
    m_server->exec(QStringLiteral("INSERT INTO главная (название, адрес, тел, вид_деят, пояснение) VALUES "
                                  "('Аптека «Здоровье»', 'ул. Ленина, 1', '2-11-11', 'Аптека', NULL), "
                                  "('Булочная', '', '2-22-22', 'Магазин', ''), "
                                  "('Вокзал', 'пл. Вокзальная', NULL, 'Транспорт', repeat('я', 200)), "
                                  "('Аптека № 2', 'ул. Мира, 5', '2-33-33', 'Аптека', 'круглосуточно')"));
    m_server->exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON главная TO clerk; "
                                  "GRANT SELECT ON главная TO reader"));
}

void TestPgStore::load()
{
    Directory d(m_server->link());
    d.open();
    QCOMPARE(d.table.recordCount(), 4);
    QVERIFY(d.connection.store().readOnlyReason().isEmpty());
    const int bakery = d.rowOf(QStringLiteral("Булочная"));
    QCOMPARE(d.table.valueAt(bakery, 2), TextValue(QString())); // empty text, not NULL
    QCOMPARE(d.table.valueAt(d.rowOf(QStringLiteral("Вокзал")), 3), TextValue()); // NULL
    QCOMPARE(d.table.valueAt(d.rowOf(QStringLiteral("Вокзал")), 5), TextValue(QString(200, QChar(u'я'))));
    QCOMPARE(d.table.valueAt(0, 1), TextValue(QStringLiteral("Аптека «Здоровье»")));
}

void TestPgStore::filterAndSort()
{
    Directory d(m_server->link());
    d.open();
    d.table.setFilter(QStringLiteral("вид_деят = 'Аптека'"));
    QCOMPARE(d.table.recordCount(), 2);
    d.table.setFilter(QString());
    d.table.setIndexFieldNames(QStringLiteral("название"));
    QStringList names;
    for (int row = 0; row < d.table.recordCount(); ++row)
        names << d.table.valueAt(row, 1).value_or(QString());
    QCOMPARE(names,
        QStringList({ QStringLiteral("Аптека «Здоровье»"), QStringLiteral("Аптека № 2"), QStringLiteral("Булочная"),
            QStringLiteral("Вокзал") }));
}

void TestPgStore::editAndDelete()
{
    Directory d(m_server->link());
    d.open();
    d.table.moveTo(d.rowOf(QStringLiteral("Булочная")));
    const qint64 key = d.table.keyAt(d.table.currentRow());
    d.table.edit();
    d.table.setValue(2, QStringLiteral("ул. Новая, 7"));
    d.table.setValue(3, std::nullopt);
    d.table.post();
    QCOMPARE(value(key, QStringLiteral("адрес")), QStringLiteral("ул. Новая, 7"));
    QCOMPARE(value(key, QStringLiteral("тел")), QStringLiteral("<null>"));
    QCOMPARE(value(key, QStringLiteral("пояснение")), QString()); // untouched empty text stays empty

    d.table.moveTo(d.rowOf(QStringLiteral("Вокзал")));
    const qint64 station = d.table.keyAt(d.table.currentRow());
    d.table.deleteRecord();
    QCOMPARE(m_server->exec(QStringLiteral("SELECT count(*) FROM главная WHERE \"Код\" = %1").arg(station)),
        QStringLiteral("0"));
    QCOMPARE(d.table.recordCount(), 3);
}

// A change the server refuses stays pending, and nothing is overwritten.
void TestPgStore::refusedWrites_data()
{
    QTest::addColumn<QString>("before"); // SQL run after the program read the table
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("message");
    QTest::newRow("too long for the server") << QStringLiteral("ALTER TABLE главная ALTER COLUMN тел TYPE varchar(8)")
                                             << false << QStringLiteral("длиннее, чем вмещает поле");
    QTest::newRow("stale edit") << QStringLiteral("UPDATE главная SET тел = 'чужой' WHERE название = 'Булочная'")
                                << false << QStringLiteral("изменена или удалена другим пользователем");
    QTest::newRow("stale delete") << QStringLiteral("UPDATE главная SET адрес = 'чужой' WHERE название = 'Булочная'")
                                  << true << QStringLiteral("изменена или удалена другим пользователем");
    QTest::newRow("deleted meanwhile") << QStringLiteral("DELETE FROM главная WHERE название = 'Булочная'") << false
                                       << QStringLiteral("изменена или удалена другим пользователем");
}

void TestPgStore::refusedWrites()
{
    QFETCH(QString, before);
    QFETCH(bool, remove);
    QFETCH(QString, message);
    Directory d(m_server->link());
    d.open();
    d.table.moveTo(d.rowOf(QStringLiteral("Булочная")));
    const qint64 key = d.table.keyAt(d.table.currentRow());
    m_server->exec(before); // no events run: the program has not heard of it
    QString error;
    if (remove) {
        error = errorOf([&] { d.table.deleteRecord(); });
    } else {
        d.table.edit();
        d.table.setValue(3, QStringLiteral("2-22-22, 2-22-23"));
        error = errorOf([&] { d.table.post(); });
        QCOMPARE(d.table.state(), Table::State::Edit);
        QCOMPARE(d.table.text(3), QStringLiteral("2-22-22, 2-22-23"));
    }
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(error.contains(m_server->socketFolder()), qPrintable(error)); // names the server
    QVERIFY(value(key, QStringLiteral("тел")) != QStringLiteral("2-22-22, 2-22-23"));
    QVERIFY(m_server->exec(QStringLiteral("SELECT count(*) FROM главная WHERE \"Код\" = %1").arg(key)) != QString()
        || remove);
}

// While the write waits for the row lock, the window's events go on (the
// wait goes through the hook, again and again), and the outcome is the same.
void TestPgStore::lockWait()
{
    Directory d(m_server->link());
    d.open();
    d.table.moveTo(d.rowOf(QStringLiteral("Вокзал")));
    const qint64 key = d.table.keyAt(d.table.currentRow());
    PGconn* other = m_server->connect();
    PQclear(PQexec(other, "BEGIN"));
    PQclear(PQexec(other, QStringLiteral("SELECT * FROM главная WHERE \"Код\" = %1 FOR UPDATE").arg(key).toUtf8()));
    d.table.edit();
    d.table.setValue(3, QStringLiteral("2-44-44"));
    int waits = 0;
    socketwait::setHook([&waits](int fd, socketwait::Direction direction, socketwait::Clock::time_point deadline) {
        ++waits;
        QCoreApplication::processEvents();
        socketwait::poll(fd, direction, std::min(deadline, socketwait::Clock::now() + std::chrono::milliseconds(20)));
    });
    const auto plain = qScopeGuard([] { socketwait::setHook({}); });
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start(50);
    const QString error = errorOf([&] { d.table.post(); });
    QVERIFY2(error.contains(QStringLiteral("сейчас изменяет другой пользователь")), qPrintable(error));
    QCOMPARE(d.table.state(), Table::State::Edit);
    QVERIFY2(waits > 10, qPrintable(QString::number(waits))); // a second of lock wait, in slices
    QVERIFY(ticks > 5);
    PQclear(PQexec(other, "COMMIT"));
    PQfinish(other);
    d.table.post();
    QCOMPARE(value(key, QStringLiteral("тел")), QStringLiteral("2-44-44"));
}

void TestPgStore::eventsDuringWrite_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("edit") << false;
    QTest::newRow("delete") << true;
}

// What arrives while a write waits for the server (here another program's
// delete of an earlier row) changes nothing under it, and nothing may be
// asked of the table meanwhile; it all takes effect once the write is over.
void TestPgStore::eventsDuringWrite()
{
    QFETCH(bool, remove);
    Directory d(m_server->link());
    d.open();
    d.table.setIndexFieldNames(QStringLiteral("название"));
    d.table.moveTo(3);
    QCOMPARE(d.table.text(1), QStringLiteral("Вокзал"));
    const qint64 key = d.table.keyAt(3);
    RemoteChanges gone;
    gone.records.push_back({ d.table.keyAt(1), true, {} });
    PGconn* other = m_server->connect();
    const auto finish = qScopeGuard([other] { PQfinish(other); });
    PQclear(PQexec(other, "BEGIN"));
    PQclear(PQexec(other, QStringLiteral("SELECT * FROM главная WHERE \"Код\" = %1 FOR UPDATE").arg(key).toUtf8()));
    if (!remove) {
        d.table.edit();
        d.table.setValue(3, QStringLiteral("2-66-66"));
    }
    bool applied = false, moved = false;
    socketwait::setHook([&](int fd, socketwait::Direction direction, socketwait::Clock::time_point deadline) {
        if (!applied) {
            applied = true;
            QVERIFY(d.table.writing());
            d.table.applyRemoteChanges(std::move(gone));
            QCOMPARE(d.table.recordCount(), 4);
            QCOMPARE(d.table.text(1), QStringLiteral("Вокзал"));
            try {
                d.table.moveTo(0);
                moved = true;
            } catch (const SilentAbort&) {
            }
            PQclear(PQexec(other, "COMMIT"));
        }
        socketwait::poll(fd, direction, deadline);
    });
    const auto plain = qScopeGuard([] { socketwait::setHook({}); });
    if (remove)
        d.table.deleteRecord();
    else
        d.table.post();
    QVERIFY(applied);
    QVERIFY(!moved);
    QCOMPARE(d.table.recordCount(), remove ? 3 : 4);
    QTRY_COMPARE(d.table.recordCount(), remove ? 2 : 3);
    QCOMPARE(d.table.valueAt(0, 1), TextValue(QStringLiteral("Аптека «Здоровье»")));
    QCOMPARE(d.table.valueAt(1, 1), TextValue(QStringLiteral("Булочная")));
    QCOMPARE(value(key, QStringLiteral("тел")), remove ? QString() : QStringLiteral("2-66-66"));
    if (!remove)
        QCOMPARE(d.table.text(3), QStringLiteral("2-66-66")); // still the current record
}

void TestPgStore::readOnly_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("account that may only read") << QString() << QStringLiteral("может только читать");
    QTest::newRow("server that only reads")
        << QStringLiteral("ALTER ROLE reader SET default_transaction_read_only = on")
        << QStringLiteral("только на чтение");
}

void TestPgStore::readOnly()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    if (!setup.isEmpty())
        m_server->exec(setup);
    const auto undo = qScopeGuard([&] { m_server->exec(QStringLiteral("ALTER ROLE reader RESET ALL")); });
    Directory d(m_server->link(QStringLiteral("town"), QStringLiteral("reader")));
    d.open();
    QCOMPARE(d.table.recordCount(), 4);
    const QString reason = d.connection.store().readOnlyReason();
    QVERIFY2(reason.contains(message), qPrintable(reason));
    QCOMPARE(errorOf([&] { d.table.edit(); }), reason);
    QCOMPARE(errorOf([&] { d.table.deleteRecord(); }), reason);
    d.table.setFilter(QStringLiteral("вид_деят = 'Аптека'"));
    QCOMPARE(d.table.recordCount(), 2);
}

void TestPgStore::serverRestart()
{
    Directory d(m_server->link());
    d.open();
    d.table.moveTo(d.rowOf(QStringLiteral("Вокзал")));
    const qint64 key = d.table.keyAt(d.table.currentRow());
    QVERIFY(m_server->stop());
    QVERIFY(m_server->start());
    d.table.edit();
    d.table.setValue(3, QStringLiteral("2-55-55"));
    const QString error = errorOf([&] { d.table.post(); });
    QVERIFY2(error.contains(QStringLiteral("Связь с сервером")), qPrintable(error));
    QCOMPARE(d.table.state(), Table::State::Edit);
    QCOMPARE(d.table.text(3), QStringLiteral("2-55-55"));
    d.table.post(); // connects anew
    QCOMPARE(value(key, QStringLiteral("тел")), QStringLiteral("2-55-55"));
    // Searching and sorting never needed the server.
    d.table.setIndexFieldNames(QStringLiteral("тел"));
    QCOMPARE(d.table.recordCount(), 4);
}

void TestPgStore::badLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    const QString folder = m_server ? m_server->socketFolder() : QString();
    QTest::newRow("password inside") << QStringLiteral("postgresql://clerk:secret%1@localhost/town").arg(7) << QString()
                                     << QStringLiteral("~/.pgpass");
    QTest::newRow("password as a parameter") << QStringLiteral("postgres:///town?host=%1&password=secret7").arg(folder)
                                             << QString() << QStringLiteral("PGPASSWORD");
    QTest::newRow("unknown host") << QStringLiteral("postgresql://clerk@no-such-host.invalid/town") << QString()
                                  << QStringLiteral("не найден");
    QTest::newRow("server down") << QStringLiteral("postgresql:///town?host=%1&port=5499").arg(folder) << QString()
                                 << QStringLiteral("не отвечает");
    QTest::newRow("wrong database") << QStringLiteral("postgresql:///nowhere?host=%1&port=5432&user=clerk").arg(folder)
                                    << QString() << QStringLiteral("нет базы данных");
    QTest::newRow("no table") << QString() << QStringLiteral("DROP TABLE главная CASCADE")
                              << QStringLiteral("нет таблицы «главная»");
    QTest::newRow("wrong fields") << QString() << QStringLiteral("ALTER TABLE главная DROP COLUMN тел")
                                  << QStringLiteral("тел");
    QTest::newRow("not a text") << QString()
                                << QStringLiteral("ALTER TABLE главная ALTER COLUMN адрес TYPE int USING 1")
                                << QStringLiteral("имеет тип integer");
}

void TestPgStore::badLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    if (link.isEmpty())
        link = m_server->link();
    if (!setup.isEmpty())
        m_server->exec(setup);
    Directory d(link);
    const QString error = errorOf([&] { d.open(); });
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral("secret")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("PostgreSQL")), qPrintable(error)); // names the server
    QVERIFY(!d.table.active());
}

void TestPgStore::firstHostDown()
{
    const QString folder = m_server->socketFolder();
    Directory d(QStringLiteral("postgresql:///town?host=%1,%1&port=5499,5432&user=clerk").arg(folder));
    d.open();
    QCOMPARE(d.table.recordCount(), 4);
}

// Another program's changes appear in the rows, the filter and sort applied
// again and the current record kept.
void TestPgStore::remoteChanges()
{
    Directory d(m_server->link());
    d.open();
    d.table.setSelection(QStringLiteral("вид_деят = 'Аптека'"), QStringLiteral("название"));
    QCOMPARE(d.table.recordCount(), 2);
    d.table.moveTo(1);
    QCOMPARE(d.table.text(1), QStringLiteral("Аптека № 2"));

    m_server->exec(QStringLiteral("INSERT INTO главная (название, вид_деят) VALUES ('Аптека «А»', 'Аптека')"));
    QTRY_COMPARE(d.table.recordCount(), 3);
    QCOMPARE(d.table.valueAt(0, 1), TextValue(QStringLiteral("Аптека «А»")));
    QCOMPARE(d.table.text(1), QStringLiteral("Аптека № 2")); // the current record stays current

    m_server->exec(QStringLiteral("UPDATE главная SET вид_деят = 'Магазин' WHERE название = 'Аптека «Здоровье»'"));
    QTRY_COMPARE(d.table.recordCount(), 2);
    m_server->exec(QStringLiteral("UPDATE главная SET тел = '9-99-99' WHERE название = 'Аптека № 2'"));
    QTRY_COMPARE(d.table.text(3), QStringLiteral("9-99-99"));
    m_server->exec(QStringLiteral("DELETE FROM главная WHERE название = 'Аптека «А»'"));
    QTRY_COMPARE(d.table.recordCount(), 1);
    QCOMPARE(d.table.text(1), QStringLiteral("Аптека № 2"));

    // The program's own change is not fetched back, and reaches the other copy.
    Directory other(m_server->link());
    other.open();
    d.table.edit();
    d.table.setValue(4, QStringLiteral("Аптека"));
    d.table.setValue(2, QStringLiteral("ул. Своя"));
    d.table.post();
    QTRY_COMPARE(
        other.table.valueAt(other.rowOf(QStringLiteral("Аптека № 2")), 2), TextValue(QStringLiteral("ул. Своя")));
}

void TestPgStore::remoteChangeToRecordBeingEdited()
{
    Directory d(m_server->link());
    d.open();
    d.table.moveTo(d.rowOf(QStringLiteral("Булочная")));
    d.table.edit();
    d.table.setValue(3, QStringLiteral("мой"));
    m_server->exec(QStringLiteral("UPDATE главная SET тел = 'чужой' WHERE название = 'Булочная'"));
    QTest::qWait(300);
    QCOMPARE(d.table.text(3), QStringLiteral("мой")); // left alone while typed
    const QString error = errorOf([&] { d.table.post(); });
    QVERIFY2(error.contains(QStringLiteral("изменена или удалена другим пользователем")), qPrintable(error));
    d.table.cancel();
    QTRY_COMPARE(d.table.text(3), QStringLiteral("чужой")); // shown once the edit is given up
}

void TestPgStore::catchUpAfterReconnect()
{
    Directory d(m_server->link());
    d.open();
    QVERIFY(m_server->stop());
    QVERIFY(m_server->start());
    // Changed while the program may not have been listening yet.
    m_server->exec(QStringLiteral("UPDATE главная SET тел = '7-77-77' WHERE название = 'Вокзал'"));
    QTRY_COMPARE_WITH_TIMEOUT(
        d.table.valueAt(d.rowOf(QStringLiteral("Вокзал")), 3), TextValue(QStringLiteral("7-77-77")), 10000);
}

// sarwino-convert copies a file's directory to the server in one go, keys
// included, and then the program opens it and hears its changes.
void TestPgStore::convert()
{
    m_server->exec(QStringLiteral("DROP TABLE главная CASCADE"));
    TestDatabase source(
        { { QStringLiteral("Почта"), QStringLiteral(""), QVariant(), QStringLiteral("Связь"), QVariant() },
            { QStringLiteral("Школа № 1"), QStringLiteral("ул. Школьная, 1"), QStringLiteral("2-00-01"),
                QStringLiteral("Образование"), QString(200, QChar(u'ж')) } });
    source.exec(QStringLiteral("UPDATE главная SET Код = 40 WHERE название = 'Школа № 1'"));
    const auto run = [&](const QString& target) {
        QProcess convert;
        convert.start(QStringLiteral(CONVERT_PATH), { source.path(), target });
        convert.waitForFinished(60000);
        return std::make_pair(convert.exitCode(), QString::fromLocal8Bit(convert.readAllStandardError()));
    };
    const auto [code, output] = run(m_server->link(QStringLiteral("town"), QStringLiteral("admin")));
    QVERIFY2(code == 0, qPrintable(output));
    QCOMPARE(m_server->exec(QStringLiteral("SELECT count(*) FROM главная")), QStringLiteral("2"));
    QCOMPARE(value(40, QStringLiteral("пояснение")), QString(200, QChar(u'ж')));
    QCOMPARE(m_server->exec(QStringLiteral("SELECT coalesce(тел, '<null>') || '|' || адрес FROM главная WHERE "
                                           "название = 'Почта'")),
        QStringLiteral("<null>|"));

    const auto [again, refusal] = run(m_server->link(QStringLiteral("town"), QStringLiteral("admin")));
    QCOMPARE(again, 1);
    QVERIFY2(refusal.contains(QStringLiteral("уже содержит записи")), qPrintable(refusal));
    QCOMPARE(m_server->exec(QStringLiteral("SELECT count(*) FROM главная")), QStringLiteral("2"));

    Directory d(m_server->link(QStringLiteral("town"), QStringLiteral("admin")));
    d.open();
    QCOMPARE(d.table.recordCount(), 2);
    m_server->exec(QStringLiteral("INSERT INTO главная (название) VALUES ('Новая')"));
    QTRY_COMPARE(d.table.recordCount(), 3);
    QVERIFY(m_server->exec(QStringLiteral("SELECT Код FROM главная WHERE название = 'Новая'")).toInt() > 40);
}

QTEST_GUILESS_MAIN(TestPgStore)
#include "tst_pgstore.moc"

// pickup-padservice as a user starts it: the line it says, the key and start page it leaves for
// this user alone, a page that drives the pad while --pen-stdin plays the pen, the trace; and the
// command lines and settings it refuses before it listens.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;

struct Program {
    explicit Program(const QStringList& arguments)
    {
        EXPECT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(PADSERVICE_PROGRAM));
        process.setArguments(arguments);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kWaitMs);
        }
    }
    // The start line's port and start page, once it is said.
    bool started()
    {
        process.start();
        const QRegularExpression line(QStringLiteral(
            R"(^pickup-padservice: listening on http://127\.0\.0\.1:(\d+)/ \(start page: (.+)\)\n)"));
        const bool said = QTest::qWaitFor([&] {
            out += process.readAllStandardOutput();
            return line.match(QString::fromUtf8(out)).hasMatch() || process.state() == QProcess::NotRunning;
        }, kWaitMs);
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(out));
        if (!said || !match.hasMatch())
            return false;
        port = match.captured(1);
        startPage = match.captured(2);
        return true;
    }
    // What it says before it ends, and how it ends.
    int ended()
    {
        process.start();
        EXPECT_TRUE(process.waitForFinished(kWaitMs));
        err = process.readAllStandardError();
        return process.exitCode();
    }
    bool said(const QByteArray& text)
    {
        return QTest::qWaitFor([&] {
            out += process.readAllStandardOutput();
            return out.contains(text);
        }, kWaitMs);
    }

    QTemporaryDir home;
    QProcess process;
    QByteArray out;
    QByteArray err;
    QString port;
    QString startPage;
};

TEST(Program, PlaysThePenToThePageAndTracesItWithTheKeyKeptPrivate)
{
    Program program({"--port", "0", "--no-pad-window", "--pen-stdin", "--trace", "TRACE"});
    const QString trace = program.home.filePath(QStringLiteral("trace"));
    program.process.setArguments({"--port", "0", "--no-pad-window", "--pen-stdin", "--trace", trace});
    ASSERT_TRUE(program.started()) << program.out.toStdString() << program.process.readAllStandardError().toStdString();

    const QFileInfo page(program.startPage);
    EXPECT_EQ(page.absolutePath(), program.home.filePath(QStringLiteral("runtime/pickup-padservice")));
    const QFileInfo folder(page.absolutePath());
    EXPECT_EQ(folder.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                                 | QFile::WriteUser | QFile::ExeUser);
    QFile keyFile(page.absolutePath() + QStringLiteral("/key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll().trimmed();
    EXPECT_EQ(key.size(), 64);
    for (const QFileInfo& file : {page, QFileInfo(keyFile)})
        EXPECT_EQ(file.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << file.fileName().toStdString();
    QFile start(program.startPage);
    ASSERT_TRUE(start.open(QIODevice::ReadOnly));
    EXPECT_TRUE(start.readAll().contains("http://127.0.0.1:" + program.port.toUtf8() + "/#key=" + key));

    QWebSocket socket(QStringLiteral("http://127.0.0.1:") + program.port);
    std::vector<std::string> texts;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [&texts](const QString& text) { texts.push_back(text.toStdString()); });
    socket.open(QUrl(QStringLiteral("ws://[::1]:%1/pad").arg(program.port)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    socket.sendTextMessage(QStringLiteral(R"({"hello":1})"));
    socket.sendTextMessage(QStringLiteral(R"({"req":1,"kind":"put","id":28,"args":[{"I2":1}]})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 2; }, kWaitMs));
    EXPECT_EQ(texts[1], R"({"req":1})");

    program.process.write("down 10 10\nmove 12 11\nup 12 11\nup 400 1\n");
    ASSERT_TRUE(program.said("pen: ok 3\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 3; }, kWaitMs));
    EXPECT_EQ(texts[2], R"({"event":11})");
    ASSERT_TRUE(program.said("pen: error 4: the pen's pixel lies off the display (0..319, 0..239): \"up 400 1\"\n"));
    // The clock advanced 5 ms a sample from 0: the ink's times repeat from run to run.
    socket.sendTextMessage(QStringLiteral(R"({"req":2,"kind":"get","id":70})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 4; }, kWaitMs));
    EXPECT_EQ(texts[3], R"({"req":2,"result":{"I2":0}})") << "no signature window, no ink";

    QFile traced(trace);
    ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
    EXPECT_EQ(traced.readAll(), "put 28 I2:1\nevent 11\nget 70 -> I2:0\n");
    EXPECT_FALSE(program.out.contains(key)) << "the key is on standard output";
}

// Stopped as a service is stopped: the page is told the service goes, the pad is handed back in
// the trace, and the key goes with the service.
TEST(Program, StopsOnTerminationWithThePadHandedBackAndTheKeyRemoved)
{
    Program program({});
    const QString trace = program.home.filePath(QStringLiteral("trace"));
    program.process.setArguments({"--port", "0", "--no-pad-window", "--trace", trace});
    ASSERT_TRUE(program.started());
    QWebSocket socket(QStringLiteral("http://127.0.0.1:") + program.port);
    int closedWith = 0;
    QString why;
    std::vector<std::string> texts;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [&texts](const QString& text) { texts.push_back(text.toStdString()); });
    QObject::connect(&socket, &QWebSocket::disconnected, &socket, [&] {
        closedWith = int(socket.closeCode());
        why = socket.closeReason();
    });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/pad").arg(program.port)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    socket.sendTextMessage(QStringLiteral(R"({"hello":1})"));
    socket.sendTextMessage(QStringLiteral(R"({"req":1,"kind":"put","id":28,"args":[{"I2":1}]})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 2; }, kWaitMs));

    program.process.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.process.state() == QProcess::NotRunning; }, kWaitMs));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedWith != 0; }, kWaitMs));
    EXPECT_EQ(closedWith, int(QWebSocketProtocol::CloseCodeGoingAway));
    EXPECT_EQ(why, QStringLiteral("the pad service stopped"));
    QFile traced(trace);
    ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
    EXPECT_EQ(traced.readAll(), "put 28 I2:1\n"
                                "put 28 I2:1\ncall 105 I2:0 I2:0 I2:0 I2:320 I2:240\nput 60 I2:1\nput 28 I2:0\n"
                                "put 28 I2:1\ncall 105 I2:0 I2:0 I2:0 I2:320 I2:240\nput 60 I2:1\nput 28 I2:0\n"
                                "call 67\ncall 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:7\n"
                                "call 107 I2:0 -> I2:0\ncall 107 I2:1 -> I2:0\ncall 107 I2:2 -> I2:0\ncall 107 I2:3 -> I2:0\n");
    const QDir folder = QFileInfo(program.startPage).absoluteDir();
    EXPECT_FALSE(folder.exists(QStringLiteral("key")));
    EXPECT_FALSE(folder.exists(QStringLiteral("open.html")));
}

// Two services of one user write to the one folder: the last started's key stands there, and the
// first, stopping, leaves it alone.
TEST(Program, AServiceStoppingLeavesAnotherServicesKeyInPlace)
{
    Program first({"--port", "0", "--no-pad-window"});
    ASSERT_TRUE(first.started());
    Program second({"--port", "0", "--no-pad-window"});
    second.process.setProcessEnvironment(first.process.processEnvironment());
    ASSERT_TRUE(second.started());
    ASSERT_EQ(second.startPage, first.startPage);
    QFile keyFile(QFileInfo(first.startPage).absolutePath() + QStringLiteral("/key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray secondsKey = keyFile.readAll();
    keyFile.close();

    first.process.terminate();
    ASSERT_TRUE(first.process.waitForFinished(kWaitMs));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll(), secondsKey);
    keyFile.close();
    EXPECT_TRUE(QFileInfo::exists(first.startPage));

    second.process.terminate();
    ASSERT_TRUE(second.process.waitForFinished(kWaitMs));
    EXPECT_FALSE(keyFile.exists());
    EXPECT_FALSE(QFileInfo::exists(first.startPage));
}

TEST(Program, RefusesBadCommandLinesAndSettingsBeforeItListens)
{
    const struct {
        QStringList arguments;
        const char* settings;   // the settings file's text, where there is one
        int status;
        std::string words;
    } rows[] = {
        {{"--port", "65536"}, nullptr, 2, "--port is a number from 0 to 65535, not \"65536\""},
        {{"--allow-origin", "http://shop.example/"}, nullptr, 2,
         "--allow-origin \"http://shop.example/\" has more than scheme://host[:port] (no path, not even a slash)"},
        {{"--allow-origin", "null"}, nullptr, 2, "--allow-origin \"null\" is no origin: it is scheme://host[:port]"},
        {{"--allow-origin", "ftp://shop.example"}, nullptr, 2,
         "--allow-origin \"ftp://shop.example\" is no web origin: its scheme is http or https"},
        {{"--trace-text-limit", "0"}, nullptr, 2, "--trace-text-limit is a number of bytes from 1 to 67108864, not \"0\""},
        {{"--pad", "PENVOXLib.Penvox", "--no-pad-window"}, nullptr, 1,
         "--pad PENVOXLib.Penvox: a registered pad control exists only on Windows; here the pad is the simulated one"},
        {{"extra"}, nullptr, 2, "no arguments besides the options, not \"extra\""},
        {{}, "# mine\nallow-origin = https://shop.example\nallow-origin: https://other.example\n", 2,
         "CONF, line 3: a setting reads allow-origin = ORIGIN, not \"allow-origin: https://other.example\""},
        {{}, "allow-origin = https://shop.example:0443\n", 2,
         "CONF, line 1: \"https://shop.example:0443\" has no port from 1 to 65535 after its colon"},
    };
    for (const auto& row : rows) {
        Program program(QStringList{"--port", "0"} + row.arguments);
        const QString conf = program.home.filePath(QStringLiteral("config/pickup-demo/padservice.conf"));
        if (row.settings) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(conf).absolutePath()));
            QFile file(conf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.settings);
        }
        EXPECT_EQ(program.ended(), row.status) << row.words;
        std::string words = row.words;
        if (const std::size_t at = words.find("CONF"); at != std::string::npos)
            words.replace(at, 4, "\"" + conf.toStdString() + "\"");
        const std::string err = program.err.toStdString();
        EXPECT_EQ(err.substr(0, err.find('\n')), "pickup-padservice: " + words);
        EXPECT_TRUE(QDir(program.home.filePath(QStringLiteral("runtime"))).isEmpty()) << "a start page for " << words;
    }
}

TEST(Program, ATakenPortIsSaidAndAcceptedOriginsComeFromTheSettings)
{
    Program first({"--port", "0", "--no-pad-window"});
    const QString conf = first.home.filePath(QStringLiteral("config/pickup-demo/padservice.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(conf).absolutePath()));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("allow-origin = HTTPS://Shop.Example:443\n");
    file.close();
    ASSERT_TRUE(first.started());
    QWebSocket socket(QStringLiteral("https://shop.example"));
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/pad").arg(first.port)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs));

    Program second({"--port", first.port, "--no-pad-window"});
    EXPECT_EQ(second.ended(), 1);
    EXPECT_EQ(second.err.toStdString(),
              "pickup-padservice: cannot listen on 127.0.0.1:" + first.port.toStdString() + ": The bound address is already in use (another pad service there? --port takes another port)\n");
}

} // namespace

// The generator against the committed images: run into a fresh folder, it must write exactly
// the bytes that are compiled in, or the images have drifted from their source. Bad output
// folders fail clearly and write nothing.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

const QStringList kImages{QStringLiteral("background.bmp"), QStringLiteral("xmark.bmp"), QStringLiteral("logo.bmp")};

struct GeneratorRun {
    int exitCode = -1;
    std::string errors;
};

GeneratorRun runGenerator(const QStringList& arguments)
{
    QProcess generator;
    generator.start(QStringLiteral(ASSET_GENERATOR_PATH), arguments);
    EXPECT_TRUE(generator.waitForFinished(120000)) << generator.errorString().toStdString();
    EXPECT_EQ(generator.exitStatus(), QProcess::NormalExit);
    return {generator.exitCode(), generator.readAllStandardError().toStdString()};
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(AssetGenerator, WritesExactlyTheCommittedImages)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A stale file of the same name is replaced, not appended to.
    {
        QFile stale(folder.filePath(QStringLiteral("logo.bmp")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(20000, 'x'));
    }

    const GeneratorRun run = runGenerator({folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    for (const QString& name : kImages) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(contents(folder.filePath(name)) == contents(QStringLiteral(":/assets/") + name))
            << "the committed image differs from what the generator draws: run the generate-assets target";
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({QStringLiteral("background.bmp"), QStringLiteral("logo.bmp"), QStringLiteral("xmark.bmp")}));
}

TEST(AssetGenerator, RefusesABadOutputFolderAndWritesNothing)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString file = scratch.filePath(QStringLiteral("plain-file"));
    {
        QFile plain(file);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // An image name taken by a folder: nothing may be renamed into place, not even the others.
    const QString blocked = scratch.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/logo.bmp")));

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"no folder given", {}, 2, "usage: asset-generator OUTPUT_FOLDER"},
        {"two folders given", {scratch.path(), scratch.path()}, 2, "usage: asset-generator OUTPUT_FOLDER"},
        {"folder missing", {scratch.filePath(QStringLiteral("missing"))}, 1, "no such folder: "},
        {"a file, not a folder", {file}, 1, "no such folder: "},
        {"an image name taken", {blocked}, 1, "cannot write "},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const GeneratorRun run = runGenerator(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
    }
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("blocked"), QStringLiteral("plain-file")}));
    EXPECT_EQ(QDir(blocked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("logo.bmp")}));
}

} // namespace

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/files/private_files.h"

namespace {

// The permission bits of a path, without following a last symbolic link.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void setMode(const QString &path, const int mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// The usual umask of a desktop session, under which files come out readable to everyone.
class PrivateFiles : public ::testing::Test
{
protected:
    void SetUp() override { m_umask = ::umask(022); }
    void TearDown() override { ::umask(m_umask); }

    QTemporaryDir dir;

private:
    mode_t m_umask = 0;
};

TEST_F(PrivateFiles, FoldersAreCreatedForTheOwnerOnlyAndTheUsersOwnAreLeftAlone)
{
    const QString shared = dir.filePath(QStringLiteral("Documentos"));
    ASSERT_TRUE(QDir().mkdir(shared));
    setMode(shared, 0755);
    const QString deep = shared + QStringLiteral("/Velmora/datos/imagenes");

    EXPECT_TRUE(private_files::makeFolder(deep));
    EXPECT_EQ(modeOf(shared), 0755);
    for (const QString &made :
         {shared + QStringLiteral("/Velmora"), shared + QStringLiteral("/Velmora/datos"), deep})
        EXPECT_EQ(modeOf(made), 0700) << made.toStdString();
    EXPECT_TRUE(private_files::makeFolder(deep)); // existing: fine

    // The application's own folder is narrowed even when it exists.
    EXPECT_TRUE(private_files::makeOwnFolder(shared));
    EXPECT_EQ(modeOf(shared), 0700);

    const QString file = dir.filePath(QStringLiteral("archivo"));
    ASSERT_TRUE(private_files::writeFile(file, "x"));
    EXPECT_FALSE(private_files::makeFolder(file + QStringLiteral("/dentro")));
}

TEST_F(PrivateFiles, NarrowDropsGroupAndOtherBitsOnly)
{
    const struct
    {
        int before;
        int after;
    } cases[] = {{0644, 0600}, {0666, 0600}, {0755, 0700}, {0600, 0600}, {0400, 0400}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(c.before, 0, 8));
        ASSERT_TRUE(private_files::writeFile(path, "x"));
        setMode(path, c.before);
        EXPECT_TRUE(private_files::narrow(path));
        EXPECT_EQ(modeOf(path), c.after) << std::oct << c.before;
    }
    EXPECT_TRUE(private_files::narrow(dir.filePath(QStringLiteral("no existe"))));

    // A symbolic link is not followed: its target may be anybody's file.
    const QString target = dir.filePath(QStringLiteral("destino"));
    ASSERT_TRUE(private_files::writeFile(target, "x"));
    setMode(target, 0644);
    const QString link = dir.filePath(QStringLiteral("enlace"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(private_files::narrow(link));
    EXPECT_EQ(modeOf(target), 0644);
}

TEST_F(PrivateFiles, FilesAreWrittenAndCreatedForTheOwnerOnly)
{
    const QString path = dir.filePath(QStringLiteral("nueva/carpeta/logo.png"));
    ASSERT_TRUE(private_files::writeFile(path, "primero"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);

    // A file an earlier version left readable is narrowed by the next write.
    setMode(path, 0644);
    ASSERT_TRUE(private_files::writeFile(path, "segundo"));
    EXPECT_EQ(modeOf(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "segundo");

    // createFile makes an empty private file and never touches an existing one.
    const QString database = dir.filePath(QStringLiteral("empresa.sqlite"));
    EXPECT_TRUE(private_files::createFile(database));
    EXPECT_EQ(modeOf(database), 0600);
    EXPECT_EQ(QFileInfo(database).size(), 0);
    EXPECT_TRUE(private_files::createFile(path));
    EXPECT_EQ(QFileInfo(path).size(), 7);

    // A link planted under the name (in the shared temporary folder) is not written through.
    const QString planted = dir.filePath(QStringLiteral("recibo_1.pdf"));
    ASSERT_TRUE(QFile::link(path, planted));
    EXPECT_FALSE(private_files::writeFile(planted, "pdf"));
    EXPECT_EQ(QFileInfo(path).size(), 7);

    // A write that cannot happen leaves no file behind and says why.
    QString error;
    EXPECT_FALSE(private_files::writeFile(path + QStringLiteral("/no/cabe"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

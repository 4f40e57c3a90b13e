#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

// The application's folders and files are for the user who runs it only: folders it creates
// are 0700 and files it writes 0600, whatever the process umask; files and folders left wider
// by an earlier version are narrowed when they are opened. On Windows the files stay in the
// user's own folders and these only create and write.
namespace private_files {

inline constexpr QFileDevice::Permissions kFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `path` and its missing parents, each new folder 0700; folders that exist are left as
// they are (the user's documents folder is not ours to narrow). True when `path` is a folder.
bool makeFolder(const QString &path);

// makeFolder, then narrows `path` itself: for the folders the application owns.
bool makeOwnFolder(const QString &path);

// Drops the group and other permission bits of an existing file or folder (a symbolic link is
// left alone). True when nothing is left to narrow, also when `path` does not exist.
bool narrow(const QString &path);

// Creates an empty file 0600 unless something exists at `path`, so that a program which then
// opens it (SQLite, which gives its -wal and -shm files the mode of the database file) never
// makes it readable to others, not even for a moment. True when `path` exists afterwards.
bool createFile(const QString &path);

// Writes `bytes` to `path` atomically, the file 0600 before any byte is in it and its folder
// made by makeFolder; a symbolic link at `path` is refused. On failure answers false and sets
// `error` when given.
bool writeFile(const QString &path, QByteArrayView bytes, QString *error = nullptr);

} // namespace private_files

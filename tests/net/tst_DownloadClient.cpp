#include "LoopbackPeer.h"
#include "net/DownloadClient.h"
#include "support/FullDrive.h"
#include "support/HeldFile.h"
#include "support/LogCapture.h"
#include "support/PlainUserRights.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStudio.h"

#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;
using velmo::DownloadClient;
using velmo::studio::Fault;
using velmo::studio::Request;
using velmo::test::closedPort;
using velmo::test::FullDrive;
using velmo::test::headerOf;
using velmo::test::HeldFile;
using velmo::test::LogCapture;
using velmo::test::LoopbackPeer;
using velmo::test::lostAtACut;
using velmo::test::PlainUserRights;
using velmo::test::readFile;
using velmo::test::sha256Of;
using velmo::test::TestStudio;
using velmo::test::writeFile;

namespace {

const QString notSafe = u"A game file could not be downloaded safely."_s;
const QString cannotWrite = u"The launcher could not write to the installation folder."_s;
const QString outOfSpace = u"The launcher ran out of space, or could not write to the installation folder."_s;
const QString transferFailed = u"A game file could not be downloaded. The launcher will try again."_s;
const QString incomplete = u"A game file downloaded incompletely. The launcher will try again."_s;
const QString unreadable = u"A downloaded game file could not be read back for verification."_s;
const QString discarded = u"A downloaded game file failed verification and was discarded."_s;
const QString inUse = u"The launcher could not replace a game file. It may be in use."_s;
const QString notFinished = u"The launcher could not finish writing a game file."_s;

constexpr qint64 mebibyte = qint64{1024} * 1024;

/// Bytes that differ from offset to offset, so that a shifted resume shows.
QByteArray gameBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 1;
    for (char &byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

/// Makes a file of \a size zeros that takes no room.
void writeZeros(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        qFatal("Cannot write %s", qPrintable(path));
    }
}

/// What this process holds open under \a folder.
QStringList openFilesIn(const QString &folder)
{
    QStringList files;
#ifdef Q_OS_WIN
    QDirIterator all(folder, QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        if (!HeldFile(file, HeldFile::Nothing).isOpen()) {
            files.append(file);
        }
    }
#else
    const QFileInfoList descriptors = QDir(u"/proc/self/fd"_s).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo &descriptor : descriptors) {
        if (descriptor.symLinkTarget().startsWith(folder)) {
            files.append(descriptor.symLinkTarget());
        }
    }
#endif
    return files;
}

#ifndef Q_OS_WIN
/// Lets the descriptor by which this process has \a path open lead to \a device from now on.
bool divertOpenFile(const QString &path, const char *device)
{
    const QFileInfoList descriptors = QDir(u"/proc/self/fd"_s).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo &descriptor : descriptors) {
        if (descriptor.symLinkTarget() == path) {
            const int opened = open(device, O_WRONLY);
            const bool diverted = dup2(opened, descriptor.fileName().toInt()) >= 0;
            close(opened);
            return diverted;
        }
    }
    return false;
}
#endif

/// A client with a folder of its own, and all that it said.
class Download : public QObject {
public:
    struct Progress {
        qint64 received;
        qint64 total;
    };
    struct Failure {
        QString message;
        QString detail;
        bool retryable;
    };

    Download()
        : client(std::make_unique<DownloadClient>(&network))
    {
        connect(client.get(), &DownloadClient::progress, this, [this](qint64 received, qint64 total) {
            steps.append({received, total});
        });
        connect(client.get(), &DownloadClient::finished, this, [this] { ++finishes; });
        connect(client.get(), &DownloadClient::failed, this,
                [this](const QString &message, const QString &detail, bool retryable) {
                    failures.append({message, detail, retryable});
                });
    }

    QString path(const QString &name) const { return folder.filePath(name); }
    QString destination() const { return path(u"game/data 01.bin"_s); }
    QString part() const { return destination() + u".part"_s; }

    qsizetype outcomes() const { return finishes + failures.size(); }

    /// Waits for the first outcome, and a turn longer in case there is a second.
    bool ends()
    {
        const bool came = QTest::qWaitFor([this] { return outcomes() > 0; }, 60000);
        QCoreApplication::processEvents();
        return came;
    }

    /// Starts a transfer to the destination and waits for its outcome.
    bool runs(const QUrl &url, qint64 size, const QString &hash)
    {
        client->start(url, destination(), size, hash);
        return ends();
    }

    bool receives(qint64 bytes)
    {
        return QTest::qWaitFor([this, bytes] { return !steps.isEmpty() && steps.last().received >= bytes; }, 60000);
    }

    void forget()
    {
        steps.clear();
        failures.clear();
        finishes = 0;
        log.clear();
    }

    /// Calls \a action when the last byte has come, before the client looks at the file.
    void beforeFinalisation(const std::function<void()> &action)
    {
        connect(&network, &QNetworkAccessManager::finished, this, action);
    }

    /// Calls \a action from the event loop as soon as it runs while the client hashes.
    void whileHashing(const std::function<void()> &action)
    {
        connect(&network, &QNetworkAccessManager::finished, this, action, Qt::QueuedConnection);
    }

    QTemporaryDir folder;
    LogCapture log;
    QNetworkAccessManager network;
    std::unique_ptr<DownloadClient> client;
    QList<Progress> steps;
    QList<Failure> failures;
    int finishes = 0;
};

constexpr auto startTwiceArgument = "--start-twice";
constexpr int endedByAnAssertion = 17;

/// What this program does as a child: it asks one client for a second transfer, to the same destination, while the
/// first is running. A failed assertion becomes an exit code, without the core file or the dialogue of an abort.
int startTwice(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg) {
            std::fputs(qUtf8Printable(text), stdout);
            std::fflush(stdout);
            std::_Exit(endedByAnAssertion);
        }
    });
    const QString destination = QCoreApplication::arguments().at(2);
    QNetworkAccessManager network;
    DownloadClient client(&network);
    for (int transfer = 0; transfer < 2; ++transfer) {
        client.start(QUrl(u"https://127.0.0.1:1/data.bin"_s), destination, 1000, sha256Of("other"));
    }
    return 0;
}

class InputWindow : public QWindow {
public:
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
};

} // namespace

class tst_DownloadClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileLandsAtItsDestination();
    void fileOfManyBlocksLands();
    void emptyFileLands();
    void oldFileIsReplaced();
    void hashMayBeInUpperCase();
    void addressMayBeInUpperCase();
    void oddPathsAreUsedAsTheyAre_data();
    void oddPathsAreUsedAsTheyAre();
    void outcomeMayStartTheNextFile();
    void nothingStaysOpenAfterAnyOutcome();

    void emptyHashIsRefused_data();
    void emptyHashIsRefused();
    void unsafeAddressIsRefused_data();
    void unsafeAddressIsRefused();
    void noPasswordReachesTheLog_data();
    void noPasswordReachesTheLog();
    void unwritableFolderFails();
    void partPathThatIsAFolderFails();

    void linkInPlaceOfThePartFileIsNotWrittenThrough_data();
    void linkInPlaceOfThePartFileIsNotWrittenThrough();
    void linkInPlaceOfThePartFileThatStaysFails();
    void linkInPlaceOfTheDestinationIsReplaced_data();
    void linkInPlaceOfTheDestinationIsReplaced();
    void linkedFoldersAreFollowed();

    void requestSaysWhatItMust();
    void resumingRequestAsksForTheRest();
    void packedBodyIsNotUnpacked();
    void requestStaysWithHttp1();
    void littleWaitsInMemoryForTheDisk();
    void neverEndingSilenceIsNoFailure();

    void shortPartFileIsContinued();
    void partFileAsLongAsTheWholeIsFetchedAgain_data();
    void partFileAsLongAsTheWholeIsFetchedAgain();
    void unknownSizeResumesAndLeavesTheHashToDecide();
    void unknownSizeIsNotChecked();
    void fileOfUnknownSizeMayBeLong();
    void ignoredRangeStartsTheFileOver_data();
    void ignoredRangeStartsTheFileOver();
    void ignoredRangeCutsTheFileBeforeTheFirstByte();
    void ignoredRangeOfUnknownSizeCountsFromZero();
    void fullReplyWithoutARangeIsNoRestart();

    void progressCountsUpToTheSize();
    void progressTakesTheTotalFromTheReply();
    void progressTotalIsSmallWhileNobodyKnowsIt_data();
    void progressTotalIsSmallWhileNobodyKnowsIt();

    void httpErrorsLeaveThePartFileAlone_data();
    void httpErrorsLeaveThePartFileAlone();
    void errorPageStaysOutOfANewPartFile();
    void refusedRangeIsFinalAndKeepsThePartFile();
    void rangeBeyondTheEndIsFinalAndKeepsThePartFile();
    void unreachableServerIsRetryable();
    void connectionClosedAtOnceIsRetryable();
    void untrustedServerGetsNoRequest();
    void cutConnectionKeepsWhatCame();
    void cutConnectionOfAResumeKeepsBoth();
    void connectionCutInsideTheHeadersIsRetryable();
    void connectionThatDiedBetweenTwoFilesIsMadeAnew_data();
    void connectionThatDiedBetweenTwoFilesIsMadeAnew();
    void redirectWithinHttpsIsFollowed();
    void redirectsLeadFromHostToHost();
    void redirectToHttpIsRefused_data();
    void redirectToHttpIsRefused();

    void lengthAboveTheBodyIsATransferError();
    void lengthBelowTheBodyIsASizeMismatch();
    void sizeMismatchKeepsThePartFile_data();
    void sizeMismatchKeepsThePartFile();
    void bodyWithoutEndIsCutOff();
    void corruptByteDiscardsThePartFile();
    void wrongRangeIsFoundByTheHash();
    void missingPartFileCannotBeHashed();
    void missingPartFileOfKnownSizeIsIncomplete();
    void partFileThatEndsEarlyCannotBeHashed();
    void destinationThatIsAFolderCannotBeReplaced();
    void failedRenameLosesTheOldFile();

    void shortWriteFailsTwice();
    void fullFileTakesNothingMore();
    void fullDiskIsTold();
    void clientMayGoInTheFirstFailureOfAShortWrite();
    void clientMayStartAnewInTheFirstFailureOfAShortWrite();

    void cancelledTransferIsSilentAndResumes();
    void cancellingFromProgressIsSilent();
    void cancellingWithoutATransferDoesNothing();
    void stalledTransferCanBeCancelled();
    void destructionCancelsAndKeepsThePartFile();
    void destructionOfAnIdleClientIsQuiet();
    void clientMayGoInEverySignal_data();
    void clientMayGoInEverySignal();
    void startDuringATransferIsAMistake();

    void eventsAreDeliveredBetweenHashBlocks();
    void userInputWaitsForTheHash();
    void cancellingWhileHashingChangesNothing();
    void destructionWhileHashingIsSilent();
    void startWhileHashingGivesTheHashedFileUp();

private:
    /// What is wrong with a download that should have failed so, or ended well; empty when nothing is.
    static QString problemWithFailure(const Download &download, const QString &message, const QString &detail,
                                      bool retryable);
    /// The same of one whose connection was closed too early, when the reply had the status \a httpStatus.
    static QString problemWithCut(const Download &download, int httpStatus, const QUrl &url)
    {
        const QString detail = u"Connection closed (HTTP %1) for %2"_s.arg(httpStatus).arg(url.toString());
        return problemWithFailure(download, transferFailed, detail, true);
    }
    static QString problemWithSuccess(const Download &download, const QByteArray &content);

    /// Begins \a path of the studio towards the download's destination.
    void start(Download &download, const QString &path, qint64 size, const QString &hash)
    {
        download.client->start(studio_->url(path), download.destination(), size, hash);
    }

    /// Starts it and waits for its outcome.
    bool runs(Download &download, const QString &path, qint64 size, const QString &hash)
    {
        return download.runs(studio_->url(path), size, hash);
    }
    bool runs(Download &download) { return runs(download, path_, content_.size(), hash_); }

    const QSslConfiguration untrusting_ = QSslConfiguration::defaultConfiguration();
    const QByteArray content_ = gameBytes(1000000);
    const QString hash_ = sha256Of(content_);
    const QString path_ = u"/files/data.bin"_s;
    std::unique_ptr<TestStudio> studio_;
};

void tst_DownloadClient::init()
{
    studio_ = std::make_unique<TestStudio>();
    studio_->writeFile(path_, content_);
}

void tst_DownloadClient::cleanup()
{
    studio_.reset();
}

QString tst_DownloadClient::problemWithFailure(const Download &download, const QString &message, const QString &detail,
                                               bool retryable)
{
    const auto asText = [](const Download::Failure &failure) {
        return u"%1 [%2]%3"_s.arg(failure.message, failure.detail,
                                  failure.retryable ? u" may be retried"_s : QString());
    };
    QStringList failures;
    for (const Download::Failure &failure : download.failures) {
        failures.append(asText(failure));
    }
    if (download.finishes != 0) {
        return u"it finished"_s;
    }
    if (failures != QStringList{asText({message, detail, retryable})}) {
        return u"it failed so: "_s + failures.join(u'\n');
    }
    const QStringList lines = download.log.texts().filter(u"Download failed"_s);
    const bool isLogged = lines == QStringList{u"WARN velmo.download: Download failed: \"%1\""_s.arg(detail)};
    return isLogged ? QString() : u"it is logged so: "_s + lines.join(u'\n');
}

QString tst_DownloadClient::problemWithSuccess(const Download &download, const QByteArray &content)
{
    if (!download.failures.isEmpty()) {
        return download.failures.first().detail;
    }
    if (download.finishes != 1) {
        return u"it finished %1 times"_s.arg(download.finishes);
    }
    if (readFile(download.destination()) != content) {
        return u"the file has other bytes"_s;
    }
    if (QFile::exists(download.part())) {
        return u"the part file stands"_s;
    }
    return download.log.texts().filter(u"WARN"_s).join(u'\n');
}

void tst_DownloadClient::fileLandsAtItsDestination()
{
    Download download;
    connect(download.client.get(), &DownloadClient::finished, &download, [&download] {
        QVERIFY(QFile::exists(download.destination()));
        QVERIFY(!QFile::exists(download.part()));
    });
    start(download, path_, content_.size(), hash_);
    QCOMPARE(download.log.texts(), QStringList{u"INFO velmo.download: Downloading \"data 01.bin\""_s});
    QVERIFY(QFile::exists(download.part()));
    QCOMPARE(download.outcomes(), 0);
    QVERIFY(download.ends());
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(download.log.texts().size(), 1);
}

void tst_DownloadClient::fileOfManyBlocksLands()
{
    const QByteArray content = gameBytes(9 * mebibyte + 17);
    studio_->writeFile(u"/files/big.bin"_s, content);
    Download download;
    QVERIFY(runs(download, u"/files/big.bin"_s, content.size(), sha256Of(content)));
    QCOMPARE(problemWithSuccess(download, content), QString());
}

void tst_DownloadClient::emptyFileLands()
{
    studio_->writeFile(u"/files/empty.bin"_s, {});
    Download download;
    QVERIFY(runs(download, u"/files/empty.bin"_s, 0, sha256Of({})));
    QCOMPARE(problemWithSuccess(download, {}), QString());
    QVERIFY(download.steps.isEmpty());
}

void tst_DownloadClient::oldFileIsReplaced()
{
    Download download;
    writeFile(download.destination(), "the build before");
    start(download, path_, content_.size(), hash_);
    QCOMPARE(readFile(download.destination()), QByteArray("the build before"));
    QVERIFY(download.ends());
    QCOMPARE(problemWithSuccess(download, content_), QString());
}

void tst_DownloadClient::hashMayBeInUpperCase()
{
    Download download;
    QVERIFY(runs(download, path_, content_.size(), hash_.toUpper()));
    QCOMPARE(problemWithSuccess(download, content_), QString());
}

void tst_DownloadClient::addressMayBeInUpperCase()
{
    Download download;
    const QUrl url(studio_->url(path_).toString().replace(u"https"_s, u"HTTPS"_s));
    QVERIFY(download.runs(url, content_.size(), hash_));
    QCOMPARE(problemWithSuccess(download, content_), QString());
}

void tst_DownloadClient::oddPathsAreUsedAsTheyAre_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << u" game folder / data 01 .bin"_s;
    QTest::newRow("non-ASCII") << u"Spiel/Größe/Ведьма ☃/🎮 データ.bin"_s;
    QTest::newRow("percent signs") << u"%1/%20/100%.bin"_s;
    QTest::newRow("no extension") << u"a/b/c/d/e/data"_s;
    QTest::newRow("already a part") << u"data.part"_s;
}

void tst_DownloadClient::oddPathsAreUsedAsTheyAre()
{
    QFETCH(QString, name);
    studio_->writeFile(u"/"_s + name, content_);
    Download download;
    QUrl url = studio_->url(u"/"_s);
    url.setPath(u"/"_s + name, QUrl::DecodedMode);
    const QString destination = download.path(name);
    download.client->start(url, destination, content_.size(), hash_);
    QVERIFY(QFile::exists(destination + u".part"_s));
    QVERIFY(download.ends());
    QCOMPARE(download.failures.size(), 0);
    QVERIFY(readFile(destination) == content_);
    QVERIFY(!QFile::exists(destination + u".part"_s));
    QVERIFY(download.log.contains(QtInfoMsg, u"velmo.download"_s, u"Downloading \""_s + name.section(u'/', -1) + u'"'));
}

void tst_DownloadClient::outcomeMayStartTheNextFile()
{
    studio_->server().addFault(u"/files/missing.bin"_s, {.status = 404});
    Download download;
    bool failedSeen = false;
    connect(download.client.get(), &DownloadClient::failed, &download, [&] {
        failedSeen = true;
        download.client->start(studio_->url(path_), download.path(u"second.bin"_s), content_.size(), hash_);
    });
    bool finishedSeen = false;
    connect(download.client.get(), &DownloadClient::finished, &download, [&] {
        if (!std::exchange(finishedSeen, true)) {
            download.client->start(studio_->url(path_), download.path(u"third.bin"_s), content_.size(), hash_);
        }
    });
    start(download, u"/files/missing.bin"_s, 10, hash_);
    QTRY_COMPARE(download.finishes, 2);
    QCOMPARE(download.failures.size(), 1);
    QVERIFY(failedSeen);
    QVERIFY(readFile(download.path(u"second.bin"_s)) == content_);
    QVERIFY(readFile(download.path(u"third.bin"_s)) == content_);
}

void tst_DownloadClient::nothingStaysOpenAfterAnyOutcome()
{
    // Windows lets nobody rename or remove a file that is open.
    Download download;
    start(download, path_, content_.size(), hash_);
    QVERIFY(!openFilesIn(download.folder.path()).isEmpty());
    QVERIFY(download.ends());
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(openFilesIn(download.folder.path()), QStringList());

    download.forget();
    start(download, u"/files/missing.bin"_s, content_.size(), hash_);
    QVERIFY(!openFilesIn(download.folder.path()).isEmpty());
    QVERIFY(download.ends());
    QCOMPARE(download.failures.size(), 1);
    QCOMPARE(openFilesIn(download.folder.path()), QStringList());

    download.forget();
    start(download, path_, content_.size(), hash_);
    QVERIFY(!openFilesIn(download.folder.path()).isEmpty());
    download.client->cancel();
    QCOMPARE(openFilesIn(download.folder.path()), QStringList());

    QVERIFY(runs(download, path_, content_.size(), sha256Of("another file")));
    QCOMPARE(download.failures.size(), 1);
    QCOMPARE(download.failures.first().message, discarded);
    QCOMPARE(openFilesIn(download.folder.path()), QStringList());
}

void tst_DownloadClient::emptyHashIsRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("good address") << u"https://127.0.0.1/data.bin"_s;
    QTest::newRow("bad address, too") << u"http://127.0.0.1/data.bin"_s;
}

void tst_DownloadClient::emptyHashIsRefused()
{
    QFETCH(QString, url);
    Download download;
    download.client->start(QUrl(url), download.destination(), 10, {});
    QCOMPARE(problemWithFailure(download, notSafe,
                                u"Refusing to download %1 with no expected hash."_s.arg(download.destination()), false),
             QString()); // from inside the call
    QCOMPARE(download.log.texts().size(), 1);
    QVERIFY(!QFile::exists(download.path(u"game"_s)));
    QCoreApplication::processEvents();
    QCOMPARE(download.failures.size(), 1);
    QVERIFY(!download.network.findChild<QNetworkReply *>());
}

void tst_DownloadClient::unsafeAddressIsRefused_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("told");
    QTest::newRow("http") << QUrl(u"http://127.0.0.1/data.bin"_s) << u"http://127.0.0.1/data.bin"_s;
    QTest::newRow("http with a password")
        << QUrl(u"http://player:secret@127.0.0.1/data.bin"_s) << u"http://127.0.0.1/data.bin"_s;
    QTest::newRow("no scheme, with a password")
        << QUrl(u"player:secret@127.0.0.1/data.bin"_s) << u"player:127.0.0.1/data.bin"_s;
    QTest::newRow("file") << QUrl(u"file:///data.bin"_s) << u"file:///data.bin"_s;
    QTest::newRow("relative") << QUrl(u"files/data.bin"_s) << u"files/data.bin"_s;
    QTest::newRow("empty") << QUrl() << QString();
    QTest::newRow("invalid") << QUrl(u"https://[127.0.0.1/data.bin"_s) << QString();
}

void tst_DownloadClient::unsafeAddressIsRefused()
{
    QFETCH(QUrl, url);
    QFETCH(QString, told);
    Download download;
    download.client->start(url, download.destination(), content_.size(), hash_);
    QCOMPARE(problemWithFailure(download, notSafe, u"Refusing non-HTTPS download URL: "_s + told, false),
             QString()); // from inside the call
    QCOMPARE(download.log.texts().size(), 1);
    QVERIFY(!QFile::exists(download.path(u"game"_s)));
    QVERIFY(!download.network.findChild<QNetworkReply *>());
}

void tst_DownloadClient::noPasswordReachesTheLog_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("not found") << u"/missing.bin"_s;
    QTest::newRow("redirected to what is not found") << u"/moved.bin"_s;
}

void tst_DownloadClient::noPasswordReachesTheLog()
{
    QFETCH(const QString, path);
    const auto withPassword = [this](const QString &of) {
        QUrl url = studio_->url(of);
        url.setUserInfo(u"player:sec%2Fret"_s);
        return url;
    };
    studio_->server().addFault(u"/moved.bin"_s,
                               {.kind = Fault::Redirect, .location = withPassword(u"/missing.bin"_s).toString()});
    Download download;
    QVERIFY(download.runs(withPassword(path), content_.size(), hash_));
    QCOMPARE(problemWithFailure(download, transferFailed,
                                u"Error transferring %1 - server replied: Not Found (HTTP 404) for %2"_s.arg(
                                    studio_->url(u"/missing.bin"_s).toString(), studio_->url(path).toString()),
                                false),
             QString());
}

void tst_DownloadClient::unwritableFolderFails()
{
    Download download;
    writeFile(download.path(u"game"_s), "a file where the folder should be");
    start(download, path_, content_.size(), hash_);
    QFile part(download.part());
    QVERIFY(!part.open(QIODevice::WriteOnly));
    QCOMPARE(problemWithFailure(download, cannotWrite,
                                u"Cannot open %1 for writing: %2"_s.arg(download.part(), part.errorString()), false),
             QString());
    QCOMPARE(download.log.texts().size(), 1);
    QVERIFY(!download.network.findChild<QNetworkReply *>());
}

void tst_DownloadClient::partPathThatIsAFolderFails()
{
    Download download;
    QVERIFY(QDir().mkpath(download.part()));
    QFile folder(download.part());
    QVERIFY(!folder.open(QIODevice::Append));
    start(download, path_, content_.size(), hash_);
    QCOMPARE(problemWithFailure(download, cannotWrite,
                                u"Cannot open %1 for writing: %2"_s.arg(download.part(), folder.errorString()), false),
             QString());
    QVERIFY(!download.network.findChild<QNetworkReply *>());
}

void tst_DownloadClient::linkInPlaceOfThePartFileIsNotWrittenThrough_data()
{
    QTest::addColumn<QByteArray>("outside");
    QTest::newRow("to what a resume would extend") << content_.first(1000);
    QTest::newRow("to what a new beginning would cut") << QByteArray(content_.size() + 1, 'x');
    QTest::newRow("to nothing") << QByteArray();
}

void tst_DownloadClient::linkInPlaceOfThePartFileIsNotWrittenThrough()
{
    QFETCH(QByteArray, outside);
    Download download;
    const QString target = download.path(u"mine.txt"_s);
    if (!outside.isEmpty()) {
        writeFile(target, outside);
    }
    QVERIFY(QDir().mkpath(download.path(u"game"_s)));
    QVERIFY(QFile::link(target, download.part()));
    start(download, path_, content_.size(), hash_);
    QVERIFY(!QFileInfo(download.part()).isSymbolicLink());
    QVERIFY(download.ends());
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QVERIFY(!QFileInfo(download.destination()).isSymbolicLink());
    QVERIFY(!studio_->server().requests().first().headers.contains("range"));
    QCOMPARE(QFile::exists(target), !outside.isEmpty());
    QVERIFY(outside.isEmpty() || readFile(target) == outside);
}

void tst_DownloadClient::linkInPlaceOfThePartFileThatStaysFails()
{
    Download download;
    const QString target = download.path(u"mine.txt"_s);
    writeFile(target, "mine");
    const QString folder = download.path(u"game"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(target, download.part()));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard(
        [folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    const PlainUserRights plainUser;
    start(download, path_, content_.size(), hash_);
    QFile part(download.part());
    QVERIFY(!part.remove());
    QCOMPARE(problemWithFailure(download, cannotWrite,
                                u"Cannot open %1 for writing: %2"_s.arg(download.part(), part.errorString()), false),
             QString());
    QVERIFY(!download.network.findChild<QNetworkReply *>());
    QCOMPARE(readFile(target), QByteArray("mine"));
}

void tst_DownloadClient::linkInPlaceOfTheDestinationIsReplaced_data()
{
    QTest::addColumn<QString>("outside");
    QTest::newRow("to a file") << u"mine.txt"_s;
    QTest::newRow("to a folder") << u"mine"_s;
    QTest::newRow("to nothing") << u"nothing.txt"_s;
}

void tst_DownloadClient::linkInPlaceOfTheDestinationIsReplaced()
{
    QFETCH(QString, outside);
    Download download;
    writeFile(download.path(u"mine.txt"_s), "mine");
    QVERIFY(QDir().mkpath(download.path(u"mine"_s)));
    QVERIFY(QDir().mkpath(download.path(u"game"_s)));
    QVERIFY(QFile::link(download.path(outside), download.destination()));
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QVERIFY(!QFileInfo(download.destination()).isSymbolicLink());
    QCOMPARE(readFile(download.path(u"mine.txt"_s)), QByteArray("mine"));
    QCOMPARE(QDir(download.path(u"mine"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFile::exists(download.path(u"nothing.txt"_s)));
}

void tst_DownloadClient::linkedFoldersAreFollowed()
{
    // A player has put a part of the game on another drive.
    Download download;
    const QString other = download.path(u"other drive/game"_s);
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QFile::link(other, download.path(u"game"_s)));
    writeFile(other + u"/data 01.bin.part"_s, content_.first(1000));
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(studio_->server().requests().first().headers.value("range"), QByteArray("bytes=1000-"));
    QVERIFY(QFileInfo(download.path(u"game"_s)).isSymbolicLink());
    QVERIFY(readFile(other + u"/data 01.bin"_s) == content_);
}

void tst_DownloadClient::requestSaysWhatItMust()
{
    Download download;
    start(download, path_, content_.size(), hash_);
    const auto *reply = download.network.findChild<QNetworkReply *>();
    QVERIFY(reply);
    QCOMPARE(reply->request().attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
             int(QNetworkRequest::AlwaysNetwork));
    QVERIFY(download.ends());
    const QList<Request> requests = studio_->server().requests();
    QCOMPARE(requests.size(), 1);
    const Request &request = requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, path_);
    QCOMPARE(request.headers.value("user-agent"), QByteArray("VelmoLauncher/0.1.0"));
    QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));
    QVERIFY(!request.headers.contains("range"));
}

void tst_DownloadClient::resumingRequestAsksForTheRest()
{
    Download download;
    writeFile(download.part(), content_.first(123456));
    start(download, path_, content_.size(), hash_);
    QCOMPARE(download.log.texts(), QStringList{u"INFO velmo.download: Resuming \"data 01.bin\" from byte 123456"_s});
    QVERIFY(download.ends());
    const QList<Request> requests = studio_->server().requests();
    QCOMPARE(requests.size(), 1);
    const Request &request = requests.first();
    QCOMPARE(request.status, 206);
    QCOMPARE(request.headers.value("range"), QByteArray("bytes=123456-"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("VelmoLauncher/0.1.0"));
    QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));
}

/// What a server sends packed all the same is the file as it came, and grows no further.
void tst_DownloadClient::packedBodyIsNotUnpacked()
{
    const QByteArray packed = qCompress(QByteArray(100'000, ' ')).sliced(4);
    LoopbackPeer peer(LoopbackPeer::reply("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                                          QByteArray::number(packed.size()) + "\r\n\r\n" + packed));
    Download download;
    QVERIFY(download.runs(peer.url(u"/data.bin"_s), packed.size(), sha256Of(packed)));
    QCOMPARE(problemWithSuccess(download, packed), QString());
}

void tst_DownloadClient::requestStaysWithHttp1()
{
    LoopbackPeer peer(LoopbackPeer::reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngame"),
                      LoopbackPeer::TlsWithHttp2);
    Download download;
    QVERIFY(download.runs(peer.url(u"/data.bin"_s), 4, sha256Of("game")));
    QCOMPARE(problemWithSuccess(download, "game"), QString());
    QVERIFY(peer.negotiatedProtocol() != QSslConfiguration::ALPNProtocolHTTP2);
    QVERIFY(peer.requests().first().startsWith("GET /data.bin HTTP/1.1\r\n"));
}

void tst_DownloadClient::littleWaitsInMemoryForTheDisk()
{
    Download download;
    start(download, path_, content_.size(), hash_);
    const auto *reply = download.network.findChild<QNetworkReply *>();
    QVERIFY(reply);
    QVERIFY(reply->readBufferSize() > 0); // 0 is no bound at all
    QVERIFY(reply->readBufferSize() <= 16 * mebibyte);
    QVERIFY(download.ends());
    QCOMPARE(problemWithSuccess(download, content_), QString());
}

void tst_DownloadClient::neverEndingSilenceIsNoFailure()
{
    LoopbackPeer peer(LoopbackPeer::replyAndStall());
    Download download;
    download.client->start(peer.url(u"/data.bin"_s), download.destination(), 4, sha256Of("game"));
    QTRY_COMPARE(peer.requests().size(), 1);
    const auto *reply = download.network.findChild<QNetworkReply *>();
    QVERIFY(reply);
    QCOMPARE(reply->request().transferTimeout(), 0);
    QCOMPARE(download.network.transferTimeout(), 0);
    QCOMPARE(download.outcomes(), 0);
}

void tst_DownloadClient::shortPartFileIsContinued()
{
    Download download;
    writeFile(download.part(), content_.first(content_.size() - 1));
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(download.steps.size(), 1);
    QCOMPARE(download.steps.first().received, content_.size());
}

void tst_DownloadClient::partFileAsLongAsTheWholeIsFetchedAgain_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::newRow("right bytes") << content_;
    QTest::newRow("wrong bytes") << QByteArray(content_.size(), 'x');
    QTest::newRow("longer") << content_ + 'x';
}

void tst_DownloadClient::partFileAsLongAsTheWholeIsFetchedAgain()
{
    QFETCH(QByteArray, part);
    Download download;
    writeFile(download.part(), part);
    start(download, path_, content_.size(), hash_);
    QCOMPARE(QFileInfo(download.part()).size(), 0);
    QVERIFY(download.ends());
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(download.log.texts(), QStringList{u"INFO velmo.download: Downloading \"data 01.bin\""_s});
    QCOMPARE(studio_->server().requests().size(), 1);
    QVERIFY(!studio_->server().requests().first().headers.contains("range"));
}

void tst_DownloadClient::unknownSizeResumesAndLeavesTheHashToDecide()
{
    Download download;
    writeFile(download.part(), QByteArray(1000, 'x'));
    QVERIFY(runs(download, path_, 0, hash_));
    QCOMPARE(studio_->server().requests().first().headers.value("range"), QByteArray("bytes=1000-"));
    QCOMPARE(
        problemWithFailure(download, discarded,
                           u"Hash mismatch for %1: expected %2, got %3"_s.arg(
                               download.destination(), hash_, sha256Of(QByteArray(1000, 'x') + content_.sliced(1000))),
                           true),
        QString());
}

void tst_DownloadClient::unknownSizeIsNotChecked()
{
    Download download;
    writeFile(download.part(), content_.first(1000));
    QVERIFY(runs(download, path_, 0, hash_));
    QCOMPARE(studio_->server().requests().first().headers.value("range"), QByteArray("bytes=1000-"));
    QCOMPARE(problemWithSuccess(download, content_), QString());
}

void tst_DownloadClient::fileOfUnknownSizeMayBeLong()
{
    const QByteArray content = gameBytes(9 * mebibyte);
    studio_->writeFile(u"/files/big.bin"_s, content);
    Download download;
    QVERIFY(runs(download, u"/files/big.bin"_s, 0, sha256Of(content)));
    QCOMPARE(problemWithSuccess(download, content), QString());
}

void tst_DownloadClient::ignoredRangeStartsTheFileOver_data()
{
    QTest::addColumn<int>("part");
    QTest::newRow("most of the file") << 900000;
    QTest::newRow("one byte") << 1;
}

void tst_DownloadClient::ignoredRangeStartsTheFileOver()
{
    QFETCH(int, part);
    studio_->server().addFault(path_, {.kind = Fault::IgnoreRange});
    Download download;
    writeFile(download.part(), QByteArray(part, 'x'));
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    const QStringList expected = {
        u"INFO velmo.download: Resuming \"data 01.bin\" from byte %1"_s.arg(part),
        u"INFO velmo.download: Server ignored the range request; restarting the file from zero"_s,
    };
    QCOMPARE(download.log.texts(), expected);
    QCOMPARE(download.steps.last().received, content_.size());
}

void tst_DownloadClient::ignoredRangeCutsTheFileBeforeTheFirstByte()
{
    studio_->server().addFault(path_, {.kind = Fault::IgnoreRange});
    studio_->server().addFault(path_, {.kind = Fault::Stall, .bytes = 100});
    Download download;
    writeFile(download.part(), QByteArray(900000, 'x'));
    start(download, path_, content_.size(), hash_);
    QTRY_VERIFY(!download.steps.isEmpty());
    QVERIFY(download.receives(100));
    QCOMPARE(readFile(download.part()), content_.first(100));
    download.client->cancel();
    QCOMPARE(readFile(download.part()), content_.first(100));
}

void tst_DownloadClient::ignoredRangeOfUnknownSizeCountsFromZero()
{
    studio_->server().addFault(path_, {.kind = Fault::IgnoreRange});
    Download download;
    writeFile(download.part(), QByteArray(900000, 'x'));
    QVERIFY(runs(download, path_, 0, hash_));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    for (const Download::Progress &step : std::as_const(download.steps)) {
        QCOMPARE(step.total, content_.size());
        QVERIFY(step.received <= step.total);
    }
}

void tst_DownloadClient::fullReplyWithoutARangeIsNoRestart()
{
    Download download;
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QVERIFY(download.log.texts().filter(u"ignored the range"_s).isEmpty());
}

void tst_DownloadClient::progressCountsUpToTheSize()
{
    Download download;
    writeFile(download.part(), content_.first(400000));
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    qint64 before = 400000;
    for (const Download::Progress &step : std::as_const(download.steps)) {
        QVERIFY(step.received > before);
        QCOMPARE(step.total, content_.size());
        before = step.received;
    }
    QCOMPARE(before, content_.size());
}

void tst_DownloadClient::progressTakesTheTotalFromTheReply()
{
    Download download;
    writeFile(download.part(), content_.first(400000));
    QVERIFY(runs(download, path_, 0, hash_));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QVERIFY(!download.steps.isEmpty());
    for (const Download::Progress &step : std::as_const(download.steps)) {
        QCOMPARE(step.total, content_.size());
    }
}

void tst_DownloadClient::progressTotalIsSmallWhileNobodyKnowsIt_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("total");

    QTest::newRow("200 until the end") << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\n\r\nharrow")
                                       << QByteArray("harrow") << qint64(0);
    QTest::newRow("200 in pieces") << QByteArray()
                                   << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                 "6\r\nharrow\r\n0\r\n\r\n")
                                   << QByteArray("harrow") << qint64(0);
    QTest::newRow("206 until the end") << QByteArray("harrow")
                                       << QByteArray(
                                              "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 6-8/*\r\n\r\nfen")
                                       << QByteArray("harrowfen") << qint64(6);
}

void tst_DownloadClient::progressTotalIsSmallWhileNobodyKnowsIt()
{
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, content);
    QFETCH(qint64, total);
    LoopbackPeer peer(LoopbackPeer::reply(reply));
    Download download;
    writeFile(download.part(), part);
    QVERIFY(download.runs(peer.url(u"/data.bin"_s), 0, sha256Of(content)));
    QCOMPARE(problemWithSuccess(download, content), QString());
    QCOMPARE(download.steps.last().received, content.size());
    for (const Download::Progress &step : std::as_const(download.steps)) {
        QCOMPARE(step.total, total);
    }
}

void tst_DownloadClient::httpErrorsLeaveThePartFileAlone_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retryable");
    for (const int status : {400, 403, 404, 405, 406, 409, 410, 416, 418, 428, 430, 451, 499}) {
        QTest::addRow("%d", status) << status << false;
    }
    for (const int status : {408, 429, 500, 501, 502, 503, 504, 507, 599}) {
        QTest::addRow("%d", status) << status << true;
    }
}

void tst_DownloadClient::httpErrorsLeaveThePartFileAlone()
{
    QFETCH(int, status);
    QFETCH(bool, retryable);
    LoopbackPeer peer(LoopbackPeer::reply("HTTP/1.1 " + QByteArray::number(status) +
                                          " So It Is\r\nContent-Length: 13\r\n\r\n<html></html>"));
    const QUrl url = peer.url(u"/data.bin"_s);
    const QByteArray part = content_.first(5000);
    Download download;
    writeFile(download.part(), part);
    writeFile(download.destination(), "the build before");
    QVERIFY(download.runs(url, content_.size(), hash_));
    QVERIFY(headerOf(peer.requests().first(), "Range") == "bytes=5000-");
    QCOMPARE(problemWithFailure(download, transferFailed,
                                u"Error transferring %1 - server replied: So It Is (HTTP %2) for %1"_s.arg(
                                    url.toString(), QString::number(status)),
                                retryable),
             QString());
    QCOMPARE(readFile(download.part()), part);
    QCOMPARE(readFile(download.destination()), QByteArray("the build before"));
    QVERIFY(download.steps.isEmpty());
}

void tst_DownloadClient::errorPageStaysOutOfANewPartFile()
{
    for (const int status : {404, 503}) {
        studio_->server().clearFaults();
        studio_->server().addFault(path_, {.status = status});
        Download download;
        start(download, path_, content_.size(), hash_);
        QVERIFY(download.ends());
        QCOMPARE(download.failures.size(), 1);
        QCOMPARE(download.failures.first().retryable, status == 503);
        QCOMPARE(readFile(download.part()), QByteArray());
        QVERIFY(!QFile::exists(download.destination()));
    }
}

void tst_DownloadClient::refusedRangeIsFinalAndKeepsThePartFile()
{
    studio_->server().addFault(path_, {.kind = Fault::RangeRefused});
    Download download;
    writeFile(download.part(), content_.first(700));
    QVERIFY(runs(download));
    QCOMPARE(studio_->server().requests().first().status, 416);
    QCOMPARE(download.failures.size(), 1);
    QCOMPARE(problemWithFailure(download, transferFailed, download.failures.first().detail, false), QString());
    QVERIFY(download.failures.first().detail.endsWith(u" (HTTP 416) for "_s + studio_->url(path_).toString()));
    QCOMPARE(readFile(download.part()), content_.first(700));
}

void tst_DownloadClient::rangeBeyondTheEndIsFinalAndKeepsThePartFile()
{
    Download download;
    const QByteArray part(content_.size() + 5, 'x');
    writeFile(download.part(), part);
    QVERIFY(runs(download, path_, content_.size() + 10, hash_));
    QCOMPARE(studio_->server().requests().first().status, 416);
    QCOMPARE(download.failures.size(), 1);
    QVERIFY(!download.failures.first().retryable);
    QVERIFY(readFile(download.part()) == part);
}

void tst_DownloadClient::unreachableServerIsRetryable()
{
    const QUrl url(u"https://127.0.0.1:%1/data.bin"_s.arg(closedPort()));
    Download download;
    writeFile(download.part(), "kept");
    QVERIFY(download.runs(url, content_.size(), hash_));
    QCOMPARE(problemWithFailure(download, transferFailed, u"Connection refused (HTTP 0) for "_s + url.toString(), true),
             QString());
    QCOMPARE(readFile(download.part()), QByteArray("kept"));
}

void tst_DownloadClient::connectionClosedAtOnceIsRetryable()
{
    LoopbackPeer peer(LoopbackPeer::reply({}));
    const QUrl url = peer.url(u"/data.bin"_s);
    Download download;
    QVERIFY(download.runs(url, content_.size(), hash_));
    QCOMPARE(problemWithCut(download, 0, url), QString());
}

void tst_DownloadClient::untrustedServerGetsNoRequest()
{
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([trusting] { QSslConfiguration::setDefaultConfiguration(trusting); });
    QSslConfiguration::setDefaultConfiguration(untrusting_);
    Download download;
    QVERIFY(runs(download));
    QCOMPARE(download.failures.size(), 1);
    const QString detail = download.failures.first().detail;
    QCOMPARE(problemWithFailure(download, transferFailed, detail, true), QString());
    QVERIFY(detail.startsWith(u"SSL handshake failed: "_s));
    QVERIFY(detail.endsWith(u" (HTTP 0) for "_s + studio_->url(path_).toString()));
    QCOMPARE(studio_->server().requests().size(), 0);
    QCOMPARE(readFile(download.part()), QByteArray());
}

void tst_DownloadClient::cutConnectionKeepsWhatCame()
{
    studio_->server().addFault(path_, {.kind = Fault::CloseAfter, .bytes = 300000});
    Download download;
    QVERIFY(runs(download));
    // The reply had begun well, so its status says nothing against another attempt.
    QCOMPARE(problemWithCut(download, 200, studio_->url(path_)), QString());
    const QByteArray kept = readFile(download.part());
    QVERIFY(kept.size() >= 300000 - lostAtACut && kept.size() <= 300000);
    QVERIFY(content_.startsWith(kept));
    QCOMPARE(download.steps.last().received, kept.size());

    studio_->server().clearFaults();
    download.forget();
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(studio_->server().requests().last().headers.value("range"),
             QByteArray("bytes=" + QByteArray::number(kept.size()) + '-'));
    QVERIFY(download.steps.first().received > kept.size());
}

void tst_DownloadClient::cutConnectionOfAResumeKeepsBoth()
{
    studio_->server().addFault(path_, {.kind = Fault::CloseAfter, .bytes = 300000});
    Download download;
    writeFile(download.part(), content_.first(100000));
    QVERIFY(runs(download));
    QCOMPARE(problemWithCut(download, 206, studio_->url(path_)), QString());
    const QByteArray kept = readFile(download.part());
    QVERIFY(kept.size() >= 400000 - lostAtACut && kept.size() <= 400000);
    QVERIFY(content_.startsWith(kept));
}

void tst_DownloadClient::connectionCutInsideTheHeadersIsRetryable()
{
    LoopbackPeer peer(LoopbackPeer::reply("HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\nContent-Ran"));
    const QUrl url = peer.url(u"/data.bin"_s);
    Download download;
    writeFile(download.part(), content_.first(5000));
    QVERIFY(download.runs(url, content_.size(), hash_));
    QCOMPARE(problemWithCut(download, 0, url), QString());
    QVERIFY(readFile(download.part()) == content_.first(5000));
}

void tst_DownloadClient::connectionThatDiedBetweenTwoFilesIsMadeAnew_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("before the second request") << true;
    QTest::newRow("with the second request") << false;
}

void tst_DownloadClient::connectionThatDiedBetweenTwoFilesIsMadeAnew()
{
    QFETCH(bool, atOnce);
    QPointer<QTcpSocket> first;
    LoopbackPeer peer([&first](QTcpSocket *socket, const QByteArray &) {
        if (first == socket) {
            socket->abort();
            return;
        }
        if (!first) {
            first = socket;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: keep-alive\r\n\r\ngame");
    });
    Download download;
    QVERIFY(download.runs(peer.url(u"/first.bin"_s), 4, sha256Of("game")));
    QCOMPARE(problemWithSuccess(download, "game"), QString());
    QCOMPARE(peer.connections(), 1);
    if (atOnce) {
        first->abort();
        QTRY_VERIFY(!first);
    }

    download.forget();
    download.client->start(peer.url(u"/second.bin"_s), download.path(u"second.bin"_s), 4, sha256Of("game"));
    QVERIFY(download.ends());
    QVERIFY2(download.failures.isEmpty(), qPrintable(download.log.texts().join(u'\n')));
    QCOMPARE(readFile(download.path(u"second.bin"_s)), QByteArray("game"));
    QCOMPARE(peer.connections(), 2);
    QCOMPARE(peer.requests().size(), atOnce ? 2 : 3);
}

void tst_DownloadClient::redirectWithinHttpsIsFollowed()
{
    studio_->server().addFault(u"/old.bin"_s, {.kind = Fault::Redirect, .location = studio_->url(path_).toString()});
    Download download;
    writeFile(download.part(), content_.first(5));
    QVERIFY(runs(download, u"/old.bin"_s, content_.size(), hash_));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(studio_->server().requests(path_).size(), 1);
    QCOMPARE(studio_->server().requests(path_).first().headers.value("range"), QByteArray("bytes=5-"));
}

void tst_DownloadClient::redirectsLeadFromHostToHost()
{
    QByteArray rest = content_.sliced(5);
    // Kept open, since Wine loses the end of a long reply that comes together with the connection's.
    LoopbackPeer mirror(
        LoopbackPeer::replyAndStall("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-999999/1000000\r\n"
                                    "Content-Length: 999995\r\n\r\n" +
                                    rest));
    QUrl address = mirror.url(u"/third.bin"_s);
    address.setHost(u"localhost"_s);
    studio_->server().addFault(u"/first.bin"_s, {.kind = Fault::Redirect, .location = u"second.bin"_s});
    studio_->server().addFault(u"/second.bin"_s, {.kind = Fault::Redirect, .location = address.toString()});
    Download download;
    writeFile(download.part(), content_.first(5));
    QVERIFY(runs(download, u"/first.bin"_s, content_.size(), hash_));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(studio_->server().requests(u"/second.bin"_s).first().headers.value("range"), QByteArray("bytes=5-"));
    QCOMPARE(mirror.requests().size(), 1);
    const QByteArray request = mirror.requests().first();
    QVERIFY(request.startsWith("GET /third.bin "));
    QCOMPARE(headerOf(request, "Range"), QByteArray("bytes=5-"));
    QCOMPARE(headerOf(request, "Accept-Encoding"), QByteArray("identity"));
    QVERIFY(headerOf(request, "Host").startsWith("localhost:"));
}

void tst_DownloadClient::redirectToHttpIsRefused_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::newRow("from the first byte") << QByteArray();
    QTest::newRow("resuming") << content_.first(5000);
}

void tst_DownloadClient::redirectToHttpIsRefused()
{
    QFETCH(QByteArray, part);
    LoopbackPeer plain(LoopbackPeer::reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngame"), LoopbackPeer::Plain);
    LoopbackPeer secure(LoopbackPeer::reply("HTTP/1.1 302 Found\r\nLocation: " + plain.url(u"/data.bin"_s).toEncoded() +
                                            "\r\nContent-Length: 13\r\n\r\n<html></html>"));
    const QUrl url = secure.url(u"/data.bin"_s);
    Download download;
    writeFile(download.part(), part);
    QVERIFY(download.runs(url, content_.size(), hash_));
    QCOMPARE(
        problemWithFailure(download, transferFailed, u"Insecure redirect (HTTP 302) for "_s + url.toString(), false),
        QString());
    QCOMPARE(readFile(download.part()), part);
    QCOMPARE(plain.connections(), 0);
}

void tst_DownloadClient::lengthAboveTheBodyIsATransferError()
{
    studio_->server().addFault(path_, {.kind = Fault::LengthOffset, .bytes = 100});
    Download download;
    QVERIFY(runs(download));
    QCOMPARE(problemWithCut(download, 200, studio_->url(path_)), QString());
    QVERIFY(readFile(download.part()) == content_);
    QVERIFY(!QFile::exists(download.destination()));
}

void tst_DownloadClient::lengthBelowTheBodyIsASizeMismatch()
{
    studio_->server().addFault(path_, {.kind = Fault::LengthOffset, .bytes = -100});
    Download download;
    QVERIFY(runs(download));
    QCOMPARE(problemWithFailure(
                 download, incomplete,
                 u"Size mismatch for %1: expected 1000000 bytes, have 999900"_s.arg(download.destination()), true),
             QString());
    QVERIFY(readFile(download.part()) == content_.first(999900));

    studio_->server().clearFaults();
    download.forget();
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(studio_->server().requests().last().headers.value("range"), QByteArray("bytes=999900-"));
}

void tst_DownloadClient::sizeMismatchKeepsThePartFile_data()
{
    QTest::addColumn<qint64>("expectedSize");
    QTest::newRow("too short") << qint64(1000001);
    QTest::newRow("too long") << qint64(999999);
    QTest::newRow("too long for one byte") << qint64(1);
}

void tst_DownloadClient::sizeMismatchKeepsThePartFile()
{
    QFETCH(qint64, expectedSize);
    Download download;
    writeFile(download.destination(), "the build before");
    QVERIFY(runs(download, path_, expectedSize, hash_));
    QCOMPARE(problemWithFailure(download, incomplete,
                                u"Size mismatch for %1: expected %2 bytes, have 1000000"_s.arg(
                                    download.destination(), QString::number(expectedSize)),
                                true),
             QString());
    QCOMPARE(download.steps.last().total, expectedSize); // whatever the reply says of its length
    QVERIFY(readFile(download.part()) == content_);
    QCOMPARE(readFile(download.destination()), QByteArray("the build before"));
}

void tst_DownloadClient::bodyWithoutEndIsCutOff()
{
    constexpr qint64 wholeBody = 64 * mebibyte; // as near to no end as the test's drive need hold
    qint64 sent = 0;
    LoopbackPeer peer([&sent](QTcpSocket *socket, const QByteArray &) {
        const auto pump = [&sent, socket] {
            if (sent == wholeBody) {
                socket->disconnectFromHost();
            } else if (socket->bytesToWrite() == 0) {
                sent += socket->write(QByteArray(mebibyte, 'x'));
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    });
    Download download;
    QVERIFY(download.runs(peer.url(u"/data.bin"_s), 1000, hash_));
    const qint64 taken = QFileInfo(download.part()).size();
    QVERIFY2(taken > 1000 + 4 * mebibyte && taken < 16 * mebibyte, qPrintable(QString::number(taken)));
    QCOMPARE(problemWithFailure(download, incomplete,
                                u"Size mismatch for %1: expected 1000 bytes, have %2"_s.arg(download.destination(),
                                                                                            QString::number(taken)),
                                true),
             QString());
    QVERIFY(!QFile::exists(download.destination()));
}

void tst_DownloadClient::corruptByteDiscardsThePartFile()
{
    studio_->server().addFault(path_, {.kind = Fault::Corrupt, .bytes = 777777});
    QByteArray corrupt = content_;
    corrupt[777777] = static_cast<char>(~corrupt.at(777777));
    Download download;
    bool isGoneByThen = false;
    connect(download.client.get(), &DownloadClient::failed, &download,
            [&] { isGoneByThen = !QFile::exists(download.part()); });
    writeFile(download.destination(), "the build before");
    QVERIFY(runs(download, path_, content_.size(), hash_.toUpper()));
    QCOMPARE(problemWithFailure(
                 download, discarded,
                 u"Hash mismatch for %1: expected %2, got %3"_s.arg(download.destination(), hash_, sha256Of(corrupt)),
                 true),
             QString());
    QVERIFY(isGoneByThen);
    QCOMPARE(readFile(download.destination()), QByteArray("the build before"));

    studio_->server().clearFaults();
    download.forget();
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QVERIFY(!studio_->server().requests().last().headers.contains("range"));
}

void tst_DownloadClient::wrongRangeIsFoundByTheHash()
{
    studio_->server().addFault(path_, {.kind = Fault::WrongRange});
    Download download;
    writeFile(download.part(), content_.first(400000));
    QVERIFY(runs(download));
    QCOMPARE(studio_->server().requests().first().status, 206);
    QCOMPARE(problemWithFailure(
                 download, discarded,
                 u"Hash mismatch for %1: expected %2, got %3"_s.arg(
                     download.destination(), hash_, sha256Of(content_.first(400000) + content_.first(600000))),
                 true),
             QString());
    QVERIFY(!QFile::exists(download.part()));
}

void tst_DownloadClient::missingPartFileCannotBeHashed()
{
    Download download;
#ifdef Q_OS_WIN
    // An open file cannot be removed there, but another program may have it for itself.
    std::optional<HeldFile> held;
    download.beforeFinalisation([&] { held.emplace(download.part(), HeldFile::Writing); });
#else
    download.beforeFinalisation([&download] { QFile::remove(download.part()); });
#endif
    QVERIFY(runs(download, path_, 0, hash_));
    QCOMPARE(problemWithFailure(download, unreadable, u"Failed to hash "_s + download.part(), true), QString());
    QVERIFY(!QFile::exists(download.destination()));
}

void tst_DownloadClient::missingPartFileOfKnownSizeIsIncomplete()
{
    Download download;
#ifdef Q_OS_WIN
    download.beforeFinalisation([&download] { QFile::resize(download.part(), 0); }); // nor here
#else
    download.beforeFinalisation([&download] { QFile::remove(download.part()); });
#endif
    QVERIFY(runs(download));
    QCOMPARE(problemWithFailure(download, incomplete,
                                u"Size mismatch for %1: expected 1000000 bytes, have 0"_s.arg(download.destination()),
                                true),
             QString());
}

void tst_DownloadClient::partFileThatEndsEarlyCannotBeHashed()
{
    // The system's own files claim a page of bytes and then give a few.
    const QString shortFile = u"/sys/devices/system/cpu/online"_s;
    QVERIFY(QFileInfo(shortFile).size() > readFile(shortFile).size());
    Download download;
    download.beforeFinalisation([&] {
        QFile::remove(download.part());
        QVERIFY(QFile::link(shortFile, download.part()));
    });
    QVERIFY(runs(download, path_, 0, hash_));
    QCOMPARE(problemWithFailure(download, unreadable, u"Failed to hash "_s + download.part(), true), QString());
}

void tst_DownloadClient::destinationThatIsAFolderCannotBeReplaced()
{
    Download download;
    QVERIFY(QDir().mkpath(download.destination()));
    QVERIFY(runs(download));
    QCOMPARE(problemWithFailure(download, inUse, u"Could not remove existing "_s + download.destination(), false),
             QString());
    QVERIFY(QFileInfo(download.destination()).isDir());
    QVERIFY(readFile(download.part()) == content_);
}

void tst_DownloadClient::failedRenameLosesTheOldFile()
{
    Download download;
    writeFile(download.destination(), "the build before");
#ifdef Q_OS_WIN
    std::optional<HeldFile> held; // a virus scanner's, say
    download.whileHashing([&] { held.emplace(download.part(), HeldFile::ReadingAndWriting); });
#else
    download.whileHashing([&download] { QFile::remove(download.part()); });
#endif
    QVERIFY(runs(download));
    QCOMPARE(problemWithFailure(download, notFinished,
                                u"Rename %1 -> %2 failed"_s.arg(download.part(), download.destination()), false),
             QString());
    QVERIFY(!QFile::exists(download.destination()));
}

void tst_DownloadClient::shortWriteFailsTwice()
{
    constexpr qint64 limit = 500001;
    Download download;
    {
        const FullDrive drive(limit);
        start(download, path_, content_.size(), hash_);
        QVERIFY(download.ends());
    }
    QCOMPARE(download.finishes, 0);
    QCOMPARE(download.failures.size(), 2);

    const Download::Failure first = download.failures.first();
    QCOMPARE(first.message, transferFailed);
    QCOMPARE(first.detail, u"Operation canceled (HTTP 200) for "_s + studio_->url(path_).toString());
    QVERIFY(first.retryable);

    const Download::Failure second = download.failures.last();
    QCOMPARE(second.message, outOfSpace);
    QVERIFY(!second.retryable);
    const QRegularExpression wording(u"^Short write to %1: wrote (-?\\d+) of (\\d+) bytes \\((.+)\\)$"_s.arg(
        QRegularExpression::escape(download.part())));
    const QRegularExpressionMatch match = wording.match(second.detail);
    QVERIFY2(match.hasMatch(), qPrintable(second.detail));
    QVERIFY(match.captured(1).toLongLong() < match.captured(2).toLongLong());

    const QStringList expected = {
        u"INFO velmo.download: Downloading \"data 01.bin\""_s,
        u"WARN velmo.download: Download failed: \"%1\""_s.arg(first.detail),
        u"WARN velmo.download: Download failed: \"%1\""_s.arg(second.detail),
    };
    QCOMPARE(download.log.texts(u"velmo.download"_s), expected);
    for (const Download::Progress &step : std::as_const(download.steps)) {
        QVERIFY(step.received < limit); // what was written in part is not told
    }
    const QByteArray kept = readFile(download.part());
#ifdef Q_OS_WIN
    QVERIFY(kept.size() <= limit); // a write goes through whole or not at all
#else
    QCOMPARE(kept.size(), limit);
#endif
    QVERIFY(content_.startsWith(kept));

    // With room again, the file goes on where it stopped.
    download.forget();
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());
    const QByteArray range = kept.isEmpty() ? QByteArray() : "bytes=" + QByteArray::number(kept.size()) + '-';
    QCOMPARE(studio_->server().requests().last().headers.value("range"), range);
}

void tst_DownloadClient::fullFileTakesNothingMore()
{
    Download download;
    writeFile(download.part(), content_.first(900000));
    {
        const FullDrive drive(900000);
        start(download, path_, content_.size(), hash_);
        QVERIFY(download.ends());
    }
    QCOMPARE(download.failures.size(), 2);
    QVERIFY(download.failures.first().retryable);
    QCOMPARE(download.failures.last().message, outOfSpace);
    QVERIFY(!download.failures.last().retryable);
    const QString detail = download.failures.last().detail;
    QVERIFY2(detail.startsWith(u"Short write to %1: wrote -1 of "_s.arg(download.part())), qPrintable(detail));
#ifdef Q_OS_WIN
    const QString reason = qt_error_string(ERROR_DISK_FULL);
#else
    const QString reason = u"File too large"_s;
#endif
    QVERIFY2(detail.endsWith(u" bytes (%1)"_s.arg(reason)), qPrintable(detail));
    QVERIFY(download.steps.isEmpty());
    QVERIFY(readFile(download.part()) == content_.first(900000));
}

void tst_DownloadClient::fullDiskIsTold()
{
#ifndef Q_OS_WIN
    Download download;
    start(download, path_, content_.size(), hash_);
    QVERIFY(divertOpenFile(download.part(), "/dev/full"));
    QVERIFY(download.ends());
    QCOMPARE(download.failures.size(), 2);
    QCOMPARE(download.failures.first().message, transferFailed);
    QVERIFY(download.failures.first().retryable);
    QCOMPARE(download.failures.last().message, outOfSpace);
    QVERIFY(!download.failures.last().retryable);
    const QString detail = download.failures.last().detail;
    QVERIFY2(detail.startsWith(u"Short write to %1: wrote -1 of "_s.arg(download.part())), qPrintable(detail));
    QVERIFY2(detail.endsWith(u" bytes (No space left on device)"_s), qPrintable(detail));
#endif
}

void tst_DownloadClient::clientMayGoInTheFirstFailureOfAShortWrite()
{
    Download download;
    connect(download.client.get(), &DownloadClient::failed, &download, [&download] { download.client.reset(); });
    {
        const FullDrive drive(500001);
        start(download, path_, content_.size(), hash_);
        QVERIFY(download.ends());
    }
    QVERIFY(!download.client);
    QCOMPARE(download.failures.size(), 1);
    QVERIFY(download.failures.first().retryable);
    QCOMPARE(download.log.texts(u"velmo.download"_s).filter(u"Download failed"_s).size(), 1);
    QCOMPARE(openFilesIn(download.folder.path()), QStringList());
    QVERIFY(content_.startsWith(readFile(download.part())));
}

void tst_DownloadClient::clientMayStartAnewInTheFirstFailureOfAShortWrite()
{
    const QByteArray small = content_.first(1000);
    studio_->writeFile(u"/files/small.bin"_s, small);
    Download download;
    connect(
        download.client.get(), &DownloadClient::failed, &download,
        [&] {
            download.client->start(studio_->url(u"/files/small.bin"_s), download.path(u"second.bin"_s), small.size(),
                                   sha256Of(small));
        },
        Qt::SingleShotConnection);
    {
        const FullDrive drive(500001);
        start(download, path_, content_.size(), hash_);
        QTRY_VERIFY(download.finishes + download.failures.size() == 2);
    }
    QCOMPARE(download.failures.size(), 1);
    QVERIFY(download.failures.first().retryable);
    QCOMPARE(download.finishes, 1);
    QVERIFY(readFile(download.path(u"second.bin"_s)) == small);
    QVERIFY(download.log.texts(u"velmo.download"_s).filter(u"Short write"_s).isEmpty());
}

void tst_DownloadClient::cancelledTransferIsSilentAndResumes()
{
    studio_->server().addFault(path_, {.kind = Fault::Stall, .bytes = 300000});
    Download download;
    start(download, path_, content_.size(), hash_);
    QVERIFY(download.receives(300000));
    download.client->cancel();
    download.client->cancel();
    QCoreApplication::processEvents();
    QCOMPARE(download.outcomes(), 0);
    QVERIFY(download.log.texts(u"velmo.download"_s).filter(u"WARN"_s).isEmpty());
    QVERIFY(readFile(download.part()) == content_.first(300000));

    studio_->server().clearFaults();
    download.forget();
    start(download, path_, content_.size(), hash_);
    QVERIFY(download.log.contains(QtInfoMsg, u"velmo.download"_s, u"Resuming \"data 01.bin\" from byte 300000"_s));
    QVERIFY(download.ends());
    QCOMPARE(problemWithSuccess(download, content_), QString());
    QCOMPARE(studio_->server().requests().last().headers.value("range"), QByteArray("bytes=300000-"));
}

void tst_DownloadClient::cancellingFromProgressIsSilent()
{
    Download download;
    connect(download.client.get(), &DownloadClient::progress, &download, [&download] { download.client->cancel(); });
    start(download, path_, content_.size(), hash_);
    QVERIFY(download.receives(1));
    QVERIFY(!download.client->findChild<QNetworkReply *>());
    QTRY_VERIFY(!download.network.findChild<QNetworkReply *>());
    QCOMPARE(download.outcomes(), 0);
    QCOMPARE(download.steps.size(), 1);
    QCOMPARE(QFileInfo(download.part()).size(), download.steps.first().received);
}

void tst_DownloadClient::cancellingWithoutATransferDoesNothing()
{
    Download download;
    download.client->cancel();
    QCOMPARE(download.outcomes(), 0);
    QCOMPARE(download.log.texts(), QStringList());
    QVERIFY(runs(download));
    QCOMPARE(problemWithSuccess(download, content_), QString());

    download.forget();
    download.client->cancel();
    QCOMPARE(download.outcomes(), 0);
    QCOMPARE(download.log.texts(), QStringList());
    QVERIFY(readFile(download.destination()) == content_);
}

void tst_DownloadClient::stalledTransferCanBeCancelled()
{
    LoopbackPeer peer(LoopbackPeer::replyAndStall());
    Download download;
    writeFile(download.part(), "kept");
    download.client->start(peer.url(u"/data.bin"_s), download.destination(), content_.size(), hash_);
    QTRY_COMPARE(peer.requests().size(), 1);
    download.client->cancel();
    QTRY_VERIFY(!download.network.findChild<QNetworkReply *>());
    QCOMPARE(download.outcomes(), 0);
    QCOMPARE(readFile(download.part()), QByteArray("kept"));
}

void tst_DownloadClient::destructionCancelsAndKeepsThePartFile()
{
    studio_->server().addFault(path_, {.kind = Fault::Stall, .bytes = 300000});
    Download download;
    start(download, path_, content_.size(), hash_);
    QVERIFY(download.receives(300000));
    download.client.reset();
    QTRY_VERIFY(!download.network.findChild<QNetworkReply *>());
    QCOMPARE(download.outcomes(), 0);
    QVERIFY(readFile(download.part()) == content_.first(300000));
}

void tst_DownloadClient::destructionOfAnIdleClientIsQuiet()
{
    Download download;
    QVERIFY(runs(download));
    download.forget();
    download.client.reset();
    QCoreApplication::processEvents();
    QCOMPARE(download.outcomes(), 0);
    QCOMPARE(download.log.texts(), QStringList());
}

void tst_DownloadClient::clientMayGoInEverySignal_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<QStringList>("left");
    const QStringList part{u"data 01.bin.part"_s};
    QTest::newRow("progress") << u"/files/data.bin"_s << hash_ << true << part;
    QTest::newRow("finished") << u"/files/data.bin"_s << hash_ << false << QStringList{u"data 01.bin"_s};
    QTest::newRow("failed, refused") << u"http://127.0.0.1/data.bin"_s << hash_ << false << QStringList();
    QTest::newRow("failed, status") << u"/files/missing.bin"_s << hash_ << false << part;
    QTest::newRow("failed, hash") << u"/files/data.bin"_s << sha256Of("other") << false << QStringList();
}

void tst_DownloadClient::clientMayGoInEverySignal()
{
    QFETCH(QString, url);
    QFETCH(QString, hash);
    QFETCH(bool, inProgress);
    QFETCH(QStringList, left);
    Download download;
    const auto go = [&download] { download.client.reset(); };
    if (inProgress) {
        connect(download.client.get(), &DownloadClient::progress, &download, go);
    }
    connect(download.client.get(), &DownloadClient::finished, &download, go);
    connect(download.client.get(), &DownloadClient::failed, &download, go);
    download.client->start(studio_->url(u"/"_s).resolved(QUrl(url)), download.destination(), content_.size(), hash);
    QTRY_VERIFY(!download.client);
    QTRY_VERIFY(!download.network.findChild<QNetworkReply *>());
    QCOMPARE(download.outcomes(), inProgress ? 0 : 1);
    QCOMPARE(download.steps.size() == 1 || !inProgress, true);
    QCOMPARE(openFilesIn(download.folder.path()), QStringList());
    QCOMPARE(QDir(download.path(u"game"_s)).entryList(QDir::Files), left);
}

void tst_DownloadClient::startDuringATransferIsAMistake()
{
#ifdef QT_NO_DEBUG
    QSKIP("A build for players has no assertions");
#else
    const QTemporaryDir folder;
    const QString destination = folder.filePath(u"data.bin"_s);
    writeFile(destination + u".part"_s, "kept");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1StringView(startTwiceArgument), destination});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray words = child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), endedByAnAssertion);
    QVERIFY2(words.contains("DownloadClient::start") && words.contains("a transfer is running"), words.constData());
    QCOMPARE(readFile(destination + u".part"_s), QByteArray("kept"));
#endif
}

void tst_DownloadClient::eventsAreDeliveredBetweenHashBlocks()
{
    constexpr int blocks = 64;
    constexpr qint64 size = blocks * mebibyte;
    const QString hashOf64MebibytesOfZeros = u"3b6a07d0d404fab4e23b6d34bc6696a6a312dd92821332385e5af7c01c421351"_s;
    studio_->writeFile(u"/files/zeros.bin"_s, {});
    writeZeros(studio_->root() + u"/files/zeros.bin"_s, size);
    Download download;
    QVERIFY(QDir().mkpath(download.path(u"game"_s)));
    writeZeros(download.part(), size - 1); // the last byte is all that travels
    QTimer turn;
    int turns = 0;
    connect(&turn, &QTimer::timeout, &download, [&turns] { ++turns; });
    download.beforeFinalisation([&turn] { turn.start(0); });
    connect(download.client.get(), &DownloadClient::finished, &turn, &QTimer::stop);
    QVERIFY(runs(download, u"/files/zeros.bin"_s, size, hashOf64MebibytesOfZeros));
    QCOMPARE(download.finishes, 1);
    QVERIFY2(turns >= blocks - 1 && turns <= blocks + 1, qPrintable(QString::number(turns)));
}

void tst_DownloadClient::userInputWaitsForTheHash()
{
    const QByteArray content = gameBytes(4 * mebibyte);
    studio_->writeFile(u"/files/big.bin"_s, content);
    InputWindow window;
    window.setGeometry(100, 100, 100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Download download;
    int movesWhileHashing = -1;
    download.beforeFinalisation([] { QCursor::setPos(150, 150); });
    connect(download.client.get(), &DownloadClient::finished, &download, [&] { movesWhileHashing = window.moves; });
    start(download, u"/files/big.bin"_s, content.size(), sha256Of(content));
    QTRY_COMPARE(download.finishes, 1);
    QCOMPARE(movesWhileHashing, 0);
    QCursor::setPos(160, 150); // the next input brings what waited
    QTRY_COMPARE(window.moves, 2);
}

void tst_DownloadClient::cancellingWhileHashingChangesNothing()
{
    Download download;
    bool asked = false;
    download.whileHashing([&] {
        asked = true;
        QCOMPARE(download.outcomes(), 0);
        download.client->cancel();
    });
    QVERIFY(runs(download));
    QVERIFY(asked);
    QCOMPARE(problemWithSuccess(download, content_), QString());
}

void tst_DownloadClient::destructionWhileHashingIsSilent()
{
    const QByteArray content = gameBytes(4 * mebibyte);
    studio_->writeFile(u"/files/big.bin"_s, content);
    Download download;
    download.whileHashing([&download] {
        QCOMPARE(download.outcomes(), 0);
        download.client.reset();
    });
    start(download, u"/files/big.bin"_s, content.size(), sha256Of(content));
    QTRY_VERIFY(!download.client);
    QTRY_VERIFY(!download.network.findChild<QNetworkReply *>());
    QCOMPARE(download.outcomes(), 0);
    QVERIFY(download.log.texts().filter(u"WARN"_s).isEmpty());
    QVERIFY(readFile(download.part()) == content);
    QVERIFY(!QFile::exists(download.destination()));
}

void tst_DownloadClient::startWhileHashingGivesTheHashedFileUp()
{
    const QByteArray big = gameBytes(4 * mebibyte);
    studio_->writeFile(u"/files/big.bin"_s, big);
    Download download;
    bool begun = false;
    download.whileHashing([&] {
        if (!std::exchange(begun, true)) {
            QCOMPARE(download.outcomes(), 0);
            download.client->cancel();
            download.client->start(studio_->url(path_), download.path(u"second.bin"_s), content_.size(), hash_);
        }
    });
    QVERIFY(runs(download, u"/files/big.bin"_s, big.size(), sha256Of(big)));
    QVERIFY(begun);
    QTRY_VERIFY(!download.network.findChild<QNetworkReply *>());
    QVERIFY2(download.failures.isEmpty(), qPrintable(download.log.texts().join(u'\n')));
    QCOMPARE(download.finishes, 1);
    QVERIFY(readFile(download.path(u"second.bin"_s)) == content_);
    QVERIFY(!QFile::exists(download.destination()));
    QVERIFY(readFile(download.part()) == big);
}

int main(int argc, char **argv)
{
    if (argc == 3 && QLatin1StringView(argv[1]) == QLatin1StringView(startTwiceArgument)) {
        return startTwice(argc, argv);
    }
    return velmo::test::runTest<tst_DownloadClient, QGuiApplication>(argc, argv);
}

#include "tst_DownloadClient.moc"

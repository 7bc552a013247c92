#include "GameFixture.h"

#include "core/Paths.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QtTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace velmo::test {

namespace {

Q_LOGGING_CATEGORY(lcSignal, "test.signal")

QString statusName(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::Connecting:
        return u"Connecting"_s;
    case ServiceStatus::Online:
        return u"Online"_s;
    case ServiceStatus::Offline:
        return u"Offline"_s;
    case ServiceStatus::Maintenance:
        return u"Maintenance"_s;
    case ServiceStatus::Degraded:
        return u"Degraded"_s;
    }
    return {};
}

QString profileFileName(const QString &folder)
{
    return QDir(folder).filePath(u"game.json"_s);
}

} // namespace

QJsonObject ownInstallFolder()
{
    return {{u"installFolderName"_s, u"Harrowfen-test-%1"_s.arg(QCoreApplication::applicationPid())}};
}

GameStudio::GameStudio(const QJsonObject &profile)
{
    const auto channel = [](const QString &id, const QString &address) {
        return QJsonObject{{u"id"_s, id}, {u"name"_s, id}, {u"description"_s, id}, {u"manifest"_s, address}};
    };
    QJsonObject object{
        {u"executable"_s, u"bin/game"_s},
        {u"defaultChannel"_s, u"release"_s},
        {u"channels"_s,
         QJsonArray{channel(u"release"_s, manifestAddress(u"release"_s)),
                    channel(u"beta"_s, manifestAddress(u"beta"_s)),
                    channel(u"nowhere"_s, u"https://127.0.0.1:1/manifest.json"_s), channel(u"blank"_s, QString()),
                    channel(u"plain"_s, u"http://127.0.0.1:1/manifest.json"_s),
                    channel(u"locked"_s, u"https://player:secret@127.0.0.1:1/manifest.json"_s)}},
    };
    for (auto member = profile.begin(); member != profile.end(); ++member) {
        object.insert(member.key(), member.value());
    }
    profile_ = QJsonDocument(object).toJson();
    writeProfile(QCoreApplication::applicationDirPath());
    gameProfile(); // read once for the whole program, so read now
}

GameStudio::~GameStudio()
{
    QFile::remove(profileFileName(QCoreApplication::applicationDirPath()));
}

void GameStudio::writeProfile(const QString &folder) const
{
    writeFile(profileFileName(folder), profile_);
}

void GameStudio::reset()
{
    if (!studio_.server().isRunning()) {
        studio_.restart();
    }
    studio_.server().clearFaults();
    studio_.server().clearRequests();
    studio_.server().setBytesPerSecond(0);
    const QDir tree(studio_.root());
    const QStringList channels = tree.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &channel : channels) {
        QDir(tree.filePath(channel)).removeRecursively();
    }
}

void GameStudio::publish(const Build &build, const QString &channel)
{
    for (const BuildFile &file : build.files) {
        studio_.writeFile(filePath(file.path, channel), file.content);
    }
    publishManifest(QJsonDocument(build.manifest().toJson()).toJson(), channel);
}

void GameStudio::publishManifest(const QByteArray &json, const QString &channel)
{
    studio_.writeFile(manifestPath(channel), json);
}

QString GameStudio::manifestAddress(const QString &channel) const
{
    return studio_.url(manifestPath(channel)).toString();
}

QString GameStudio::manifestPath(const QString &channel)
{
    return u"/%1/manifest.json"_s.arg(channel);
}

QString GameStudio::filePath(const QString &path, const QString &channel)
{
    return u"/%1/%2"_s.arg(channel, path);
}

QStringList GameStudio::requestedFiles()
{
    QStringList paths;
    const QList<studio::Request> requests = studio_.server().requests();
    for (const studio::Request &request : requests) {
        if (!request.path.endsWith("/manifest.json"_L1)) {
            paths.append(request.path);
        }
    }
    return paths;
}

qsizetype GameStudio::checkCount(const QString &channel)
{
    return studio_.server().requests(manifestPath(channel)).size();
}

GameFixture::GameFixture(GameStudio &studio, const Before &before)
    : studio_(studio)
    , root_(folder_.filePath(u"game"_s))
    , preset_(before.settings)
{
    studio_.reset();
    QDir(dataDirectory()).removeRecursively();
    if (before.installed) {
        install(*before.installed);
    }
    if (before.offered) {
        studio_.publish(*before.offered);
    }
}

GameFixture::~GameFixture()
{
    if (engine_) {
        engine_->game->disconnect(); // a test's listeners may name what has gone before the fixture goes
    }
    close();
}

void GameFixture::open()
{
    engine_ = std::make_unique<Engine>();
    engine_->config = std::make_unique<ConfigManager>();
    engine_->config->load();
    if (!root_.isNull()) {
        engine_->config->setValue(u"game.installPath"_s, root_);
    }
    for (const auto &[key, value] : std::as_const(preset_)) {
        engine_->config->setValue(key, value);
    }
    engine_->network = std::make_unique<QNetworkAccessManager>();
    engine_->api = std::make_unique<ApiClient>();
    engine_->game = std::make_unique<GameManager>(engine_->config.get(), engine_->api.get(), engine_->network.get());
    listen();
}

void GameFixture::close()
{
    if (!engine_) {
        return;
    }
    engine_->api->cancelAll();
    engine_->game.reset();
    engine_->api.reset();
    engine_->network.reset();
    engine_->config->save();
    engine_.reset();
}

void GameFixture::start()
{
    if (!engine_) {
        open();
    }
    engine_->game->start();
}

bool GameFixture::startAndCheck()
{
    start();
    return QTest::qWaitFor([this] { return statuses_.last().first != ServiceStatus::Connecting; }, waitMs);
}

void GameFixture::setRoot(const QString &root)
{
    root_ = root;
}

void GameFixture::install(const Build &build)
{
    for (const BuildFile &file : build.files) {
        writeFile(file.path, file.content);
        if (file.executable) {
            const QString fileName = QDir(root_).filePath(file.path);
            QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::ExeOwner);
        }
    }
    writeRecord(QJsonDocument(build.manifest().toJson()).toJson());
}

void GameFixture::writeRecord(const QByteArray &json)
{
    writeFile(u".velmo/installed.json"_s, json);
}

void GameFixture::writeFile(const QString &path, const QByteArray &bytes)
{
    test::writeFile(QDir(root_).filePath(path), bytes);
}

QByteArray GameFixture::readFile(const QString &path) const
{
    return test::readFile(QDir(root_).filePath(path), {});
}

bool GameFixture::hasFile(const QString &path) const
{
    return QFile::exists(QDir(root_).filePath(path));
}

void GameFixture::removeFile(const QString &path)
{
    QFile::remove(QDir(root_).filePath(path));
}

QStringList GameFixture::filesOnDisk() const
{
    QStringList paths;
    const QDir root(root_);
    QDirIterator files(root_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = root.relativeFilePath(files.next());
        if (path != ".velmo/installed.json"_L1) {
            paths.append(path);
        }
    }
    paths.sort();
    return paths;
}

bool GameFixture::holdsExactly(const Build &build) const
{
    QStringList expected;
    for (const BuildFile &file : build.files) {
        expected.append(file.path);
        if (readFile(file.path) != file.content) {
            return false;
        }
    }
    expected.sort();
    return filesOnDisk() == expected;
}

void GameFixture::at(GameState state, std::function<void()> action)
{
    actions_.append({state, std::move(action)});
}

bool GameFixture::waitForState(GameState state)
{
    return QTest::qWaitFor([this, state] { return engine_->game->state() == state; }, waitMs);
}

bool GameFixture::waitForStatus(ServiceStatus status)
{
    return QTest::qWaitFor([this, status] { return !statuses_.isEmpty() && statuses_.last().first == status; }, waitMs);
}

bool GameFixture::waitForError()
{
    return QTest::qWaitFor([this] { return !errors_.isEmpty(); }, waitMs);
}

bool GameFixture::waitUntilPast(GameState state)
{
    return QTest::qWaitFor([this, state] { return passed(state) && engine_->game->state() != state; }, waitMs);
}

bool GameFixture::passed(GameState state) const
{
    return std::any_of(steps_.begin(), steps_.end(), [state](const Step &step) { return step.first == state; });
}

void GameFixture::clearTrace()
{
    log_.clear();
    steps_.clear();
    statuses_.clear();
    errors_.clear();
    passes_.clear();
    progress_.clear();
}

QStringList GameFixture::trace(const QStringList &categories) const
{
    QStringList wanted = categories;
    wanted << u"velmo.game"_s << QString::fromLatin1(lcSignal().categoryName());
    QStringList result;
    const QList<LogCapture::Line> lines = log_.lines();
    const QStringList texts = log_.texts();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).category == QLatin1StringView(lcSignal().categoryName())) {
            result.append(lines.at(i).text);
        } else if (wanted.contains(lines.at(i).category)) {
            result.append(texts.at(i));
        }
    }
    return result;
}

QStringList GameFixture::stateLines(const QString &label, const QString &detail)
{
    return {u"INFO velmo.game: State: \"%1\" - \"%2\""_s.arg(label, detail),
            u"emit state: %1, %2"_s.arg(label, detail)};
}

QString GameFixture::statusLine(const QString &status, const QString &detail)
{
    return u"emit status: %1, %2"_s.arg(status, detail);
}

QString GameFixture::errorLine(const QString &message, const QString &detail)
{
    return u"emit error: %1 [%2]"_s.arg(message, detail);
}

void GameFixture::listen()
{
    GameManager *const game = engine_->game.get();
    QObject::connect(game, &GameManager::stateChanged, game,
                     [this](GameState state, const QString &detail) { onStateChanged(state, detail); });
    QObject::connect(game, &GameManager::serviceStatusChanged, game,
                     [this](ServiceStatus status, const QString &detail) {
                         qCInfo(lcSignal).noquote() << statusLine(statusName(status), detail);
                         statuses_.append({status, detail});
                         QVERIFY2(status != ServiceStatus::Maintenance, "Maintenance was reported");
                     });
    QObject::connect(game, &GameManager::errorOccurred, game, [this](const QString &message, const QString &detail) {
        qCInfo(lcSignal).noquote() << errorLine(message, detail);
        errors_.append({message, detail});
    });
    QObject::connect(game, &GameManager::verificationFinished, game, [this](const VerificationResult &result) {
        qCInfo(lcSignal).noquote() << (result.cancelled ? "emit pass: cancelled" : "emit pass: complete");
        passes_.append(result);
    });
    QObject::connect(game, &GameManager::installPathChanged, game,
                     [](const QString &path) { qCInfo(lcSignal).noquote() << "emit path:" << path; });
    QObject::connect(game, &GameManager::channelChanged, game,
                     [](const QString &id) { qCInfo(lcSignal).noquote() << "emit channel:" << id; });
    QObject::connect(game, &GameManager::downloadProgressChanged, game,
                     [this](const DownloadProgress &progress) { progress_.append(progress); });
    QObject::connect(engine_->config.get(), &ConfigManager::changed, game,
                     [](const QString &key, const QVariant &value) {
                         qCInfo(lcSignal).noquote() << "setting" << key << "=" << value.toString();
                     });
}

void GameFixture::onStateChanged(GameState state, const QString &detail)
{
    qCInfo(lcSignal).noquote() << u"emit state: %1, %2"_s.arg(GameManager::stateLabel(state), detail);
    steps_.append({state, detail});
    const auto wanted = std::find_if(actions_.begin(), actions_.end(),
                                     [state](const auto &candidate) { return candidate.first == state; });
    if (wanted != actions_.end()) {
        const std::function<void()> action = wanted->second;
        actions_.erase(wanted);
        action();
    }
}

} // namespace velmo::test

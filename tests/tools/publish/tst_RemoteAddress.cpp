#include "publish/RemoteAddress.h"
#include "support/TestEnvironment.h"

using namespace Qt::Literals::StringLiterals;
using velmo::publish::RemoteAddress;
using velmo::publish::withoutRemoteParameters;

class tst_RemoteAddress : public QObject {
    Q_OBJECT

private slots:
    void pathGoesBehindTheAddress_data();
    void pathGoesBehindTheAddress();
    void shownWithoutItsParameters_data();
    void shownWithoutItsParameters();
    void sentenceLosesWhatIsSecret();
    void secretOfTheEnvironmentIsHidden_data();
    void secretOfTheEnvironmentIsHidden();
    void mistakeLosesTheParameters();
};

void tst_RemoteAddress::pathGoesBehindTheAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("place");
    QTest::newRow("bucket") << u"store:games/content"_s << u"store:games/content/harrowfen"_s;
    QTest::newRow("root") << u"store:"_s << u"store:harrowfen"_s;
    QTest::newRow("folder") << u"/srv/content/"_s << u"/srv/content/harrowfen"_s;
}

void tst_RemoteAddress::pathGoesBehindTheAddress()
{
    QFETCH(QString, address);
    QTEST(RemoteAddress(address).at(u"harrowfen"_s), "place");
    QCOMPARE(RemoteAddress(address).at({}), address);
}

void tst_RemoteAddress::shownWithoutItsParameters_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"store:games/content"_s << u"store:games/content"_s;
    QTest::newRow("folder with a comma") << u"/srv/a,pass=b:c"_s << u"/srv/a,pass=b:c"_s;
    QTest::newRow("parameters") << u":sftp,host=h,pass=geheim:/srv/a,b"_s << u":sftp:/srv/a,b"_s;
    QTest::newRow("of a name") << u"store,secret_access_key=geheim:games"_s << u"store:games"_s;
    QTest::newRow("quoted colon") << u":s3,secret_access_key=\"a:b\",x='c:''d':games"_s << u":s3:games"_s;
    QTest::newRow("no end") << u":sftp,pass=geheim"_s << u":sftp"_s;
    QTest::newRow("user in an address") << u"https://me:geheim@host/x"_s << u"https://***@host/x"_s;
}

void tst_RemoteAddress::shownWithoutItsParameters()
{
    QFETCH(QString, address);
    QTEST(RemoteAddress(address).shown(), "shown");
}

void tst_RemoteAddress::sentenceLosesWhatIsSecret()
{
    const RemoteAddress address(u":sftp,host=example,user=games,pass=\"ge\"\"heim\":/srv"_s);
    QCOMPARE(address.withoutSecrets(u"Failed for \":sftp,host=example,user=games,pass=\"ge\"\"heim\":/srv\""_s),
             u"Failed for \":sftp:/srv\""_s);
    QCOMPARE(address.withoutSecrets(u"ge\"heim is wrong at example"_s), u"*** is wrong at example"_s);
    QCOMPARE(address.withoutSecrets(u"https://me:word@host/ said token=abcdef"_s),
             u"https://***@host/ said token=***"_s);
    QCOMPARE(address.withoutSecrets(u"Authorization: Bearer abcdef, {\"token\": \"ghijkl\"}, ?sig=mnop&x"_s),
             u"Authorization: Bearer ***, {\"token\": \"***\"}, ?sig=***&x"_s);
}

void tst_RemoteAddress::secretOfTheEnvironmentIsHidden_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"RCLONE_CONFIG_STORE_SECRET_ACCESS_KEY", "OS_PASSWORD", "RCLONE_AZUREBLOB_SAS_URL",
                             "AZURE_STORAGE_CONNECTION_STRING"}) {
        QTest::newRow(name) << QByteArray(name);
    }
}

void tst_RemoteAddress::secretOfTheEnvironmentIsHidden()
{
    QFETCH(QByteArray, name);
    qputenv(name.constData(), "hidden-in-the-environment");
    const RemoteAddress address(u"store:games"_s);
    qunsetenv(name.constData());
    QCOMPARE(address.withoutSecrets(u"the key hidden-in-the-environment is unknown"_s), u"the key *** is unknown"_s);
}

void tst_RemoteAddress::mistakeLosesTheParameters()
{
    QCOMPARE(withoutRemoteParameters(u"\":sftp,host=h,pass=geheim:x\" stands alone"_s), u"\":sftp,***"_s);
    QCOMPARE(withoutRemoteParameters(u"--version, --build are missing."_s), u"--version, --build are missing."_s);
}

int main(int argc, char **argv)
{
    return velmo::test::runTest<tst_RemoteAddress>(argc, argv);
}

#include "tst_RemoteAddress.moc"

#include "net/LoggedAddress.h"
#include "support/TestEnvironment.h"

using namespace Qt::Literals::StringLiterals;
using velmo::loggedAddress;
using velmo::withoutUserInfo;

class tst_LoggedAddress : public QObject {
    Q_OBJECT

private slots:
    void addressIsToldWithoutItsUserInfo_data();
    void addressIsToldWithoutItsUserInfo();
    void addressWithoutUserInfoStandsAsItIs_data();
    void addressWithoutUserInfoStandsAsItIs();
    void everyAddressInATextIsToldWithoutItsUserInfo();
};

void tst_LoggedAddress::addressIsToldWithoutItsUserInfo_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("told");

    const auto add = [](const QString &address, const QString &told) {
        QTest::newRow(qUtf8Printable(address)) << address << told;
    };
    add(u"https://player:secret@h.example/a?b#c"_s, u"https://h.example/a?b#c"_s);
    add(u"https://secret@h.example"_s, u"https://h.example"_s);
    add(u"HTTPS://player:sec ret@H.example:443/%20"_s, u"HTTPS://H.example:443/%20"_s);
    add(u"http://player:sec%2Fret%40@[::1]/@x"_s, u"http://[::1]/@x"_s);
    add(u"ftp://player:@h.example/"_s, u"ftp://h.example/"_s);
    add(u"//player:secret@h.example/"_s, u"//h.example/"_s);
    // What no parser makes an address with a host of.
    add(u"https://player:sec@ret@h.example/"_s, u"https://h.example/"_s);
    add(u"https://player:sec/ret@h.example/"_s, u"https://h.example/"_s);
    add(u"https://player:sec?ret\n#@h.example/"_s, u"https://h.example/"_s);
    add(u"https:player:secret@h.example/"_s, u"https:h.example/"_s);
    add(u"HTTPS:player:secret@h.example/"_s, u"HTTPS:h.example/"_s);
    add(u"https:/player:secret@h.example/"_s, u"https:/h.example/"_s);
    add(u"https:\\\\player:secret@h.example/"_s, u"https:\\\\h.example/"_s);
    add(u" https://player:secret@[h.example/"_s, u" https://[h.example/"_s);
    add(u"player:secret@h.example/"_s, u"player:h.example/"_s);
    add(u"secret@h.example/"_s, u"h.example/"_s);
}

void tst_LoggedAddress::addressIsToldWithoutItsUserInfo()
{
    QFETCH(const QString, address);
    QFETCH(const QString, told);
    QCOMPARE(loggedAddress(address), told);
}

void tst_LoggedAddress::addressWithoutUserInfoStandsAsItIs_data()
{
    QTest::addColumn<QString>("address");
    for (const QString &address :
         {QString(), u"https://h.example"_s, u"https://h.example/@studio?by=a@b#c@d"_s, u"https://h.example?a@b"_s,
          u"https://h.example#a@b"_s, u"mailto:help@h.example"_s, u"not an address: [at all"_s,
          u"https://h.example/\\1%1%20"_s, u"https://127.0.0.1:port/api"_s}) {
        QTest::newRow(qUtf8Printable(address)) << address;
    }
}

void tst_LoggedAddress::addressWithoutUserInfoStandsAsItIs()
{
    QFETCH(const QString, address);
    QCOMPARE(loggedAddress(address), address);
}

void tst_LoggedAddress::everyAddressInATextIsToldWithoutItsUserInfo()
{
    QCOMPARE(withoutUserInfo(u"From https://a:b@h.example/x to //c@d/@e - server replied: a@b"_s),
             u"From https://h.example/x to //d/@e - server replied: a@b"_s);
    QCOMPARE(withoutUserInfo(u"Operation canceled"_s), u"Operation canceled"_s);
}

int main(int argc, char **argv)
{
    return velmo::test::runTest<tst_LoggedAddress>(argc, argv);
}

#include "tst_LoggedAddress.moc"

#include "core/Error.h"
#include "mail/MaildirFolder.h"
#include "mail/Transport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillmark::mail {
namespace {

AccountConfig accountWith(const QString& transport) {
    AccountConfig account;
    account.name = QStringLiteral("Work SMTP");
    account.transport = transport;
    account.timeoutSeconds = 5;
    return account;
}

TEST(TransportFactoryTest, AnUnknownTransportIsRefusedWithTheAccountsName) {
    AccountConfig account;
    account.name = QStringLiteral("Work SMTP");
    account.transport = QStringLiteral("carrier-pigeon://loft");
    try {
        (void)makeTransport(account);
        ADD_FAILURE() << "an unknown transport was accepted";
    } catch (const core::Error& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("Work SMTP")));
        EXPECT_TRUE(error.description().contains(QStringLiteral("carrier-pigeon://loft")));
    }
}

class MalformedTransportTest : public testing::TestWithParam<const char*> {};

TEST_P(MalformedTransportTest, IsRefusedNamingTheAccount) {
    const AccountConfig account = accountWith(QString::fromUtf8(GetParam()));
    try {
        (void)makeTransport(account);
        ADD_FAILURE() << "accepted: " << GetParam();
    } catch (const core::Error& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("\"Work SMTP\""))) << qPrintable(error.description());
    }
}

INSTANTIATE_TEST_SUITE_P(Urls, MalformedTransportTest,
                         testing::Values("", "smtp", "smtp:", "smtp://", "smtp:///", "smtp://:25",
                                         "smtp://mail.example.com:0", "smtp://mail.example.com:65536",
                                         "smtp://mail.example.com:99999999999", "smtp://mail.example.com:abc",
                                         "smtp://mail.example.com:-1", "smtp://ann:secret@mail.example.com",
                                         "smtp://ann@mail.example.com", "smtp://mail.example.com/relay",
                                         "smtp://mail.example.com?auth=plain", "smtp://mail.example.com#x",
                                         "smtp://mail example.com", "smtp://mail.example.com\r\nRCPT TO:<x@y>",
                                         "smtp://[::1", "smtps://", "smtp//mail.example.com", "://mail.example.com",
                                         "maildir:", "maildir:relative/folder", "maildir://host/folder",
                                         "maildir:/tmp/a\nb", "sendmail:", "sendmail:usr/sbin/sendmail",
                                         "http://mail.example.com", "file:///tmp/x"));

TEST(TransportFactoryTest, APasswordWrittenIntoTheUrlIsNotRepeatedInTheError) {
    try {
        (void)makeTransport(accountWith(QStringLiteral("smtp://ann:hunter2@mail.example.com")));
        ADD_FAILURE() << "credentials in the URL were accepted";
    } catch (const core::Error& error) {
        EXPECT_FALSE(error.description().contains(QStringLiteral("hunter2"))) << qPrintable(error.description());
        EXPECT_TRUE(error.description().contains(QStringLiteral("mail.example.com")))
            << qPrintable(error.description());
    }
}

class WellFormedTransportTest : public testing::TestWithParam<const char*> {};

TEST_P(WellFormedTransportTest, MakesATransportWithoutConnecting) {
    EXPECT_NE(makeTransport(accountWith(QString::fromUtf8(GetParam()))), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Urls, WellFormedTransportTest,
                         testing::Values("smtp://mail.example.com", "smtp://mail.example.com:25",
                                         "smtp://mail.example.com/", "SMTP://Mail.Example.COM:587",
                                         "smtps://mail.example.com", "smtps://mail.example.com:2465",
                                         "smtp://[::1]:2525", "smtp://127.0.0.1:2525", " smtp://mail.example.com ",
                                         "maildir:/tmp/quillmark-never-created", "maildir:///tmp/quillmark-x",
                                         "sendmail:/usr/sbin/sendmail"));

// Without a port, smtp:// means the submission port and smtps:// the implicit-TLS port. Nothing
// listens on them on 127.0.0.1 in the test environment, so the failure names the port tried.
struct DefaultPortCase {
    const char* url;
    const char* server;
};

void PrintTo(const DefaultPortCase& row, std::ostream* out) {
    *out << row.url;
}

class SmtpDefaultPortTest : public testing::TestWithParam<DefaultPortCase> {};

TEST_P(SmtpDefaultPortTest, IsTheOneConnectedTo) {
    auto transport = makeTransport(accountWith(QString::fromLatin1(GetParam().url)));
    const DeliveryResult result = transport->deliver(
        Envelope{QStringLiteral("ann@example.com"), {QStringLiteral("bob@example.org")}}, "Subject: x\r\n\r\n");
    ASSERT_NE(result.outcome, DeliveryOutcome::Accepted) << "a server listens on " << GetParam().server;
    EXPECT_TRUE(result.description.contains(QString::fromLatin1(GetParam().server))) << qPrintable(result.description);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SmtpDefaultPortTest,
                         testing::Values(DefaultPortCase{"smtp://127.0.0.1", "127.0.0.1:587"},
                                         DefaultPortCase{"smtps://127.0.0.1", "127.0.0.1:465"}));

TEST(MaildirTransportTest, DeliversIntoTheFolder) {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Delivered");
    auto transport = makeTransport(accountWith(QStringLiteral("maildir:") + folder));
    EXPECT_NO_THROW(transport->verify());

    const DeliveryResult result = transport->deliver(
        Envelope{QStringLiteral("ann@example.com"), {QStringLiteral("bob@example.org")}}, "Subject: x\r\n\r\nBody\r\n");
    EXPECT_EQ(result.outcome, DeliveryOutcome::Accepted) << qPrintable(result.description);
    const MaildirFolder delivered(folder);
    ASSERT_EQ(delivered.entries().size(), 1U);
    EXPECT_EQ(delivered.read(delivered.entries().front()), QByteArray("Subject: x\r\n\r\nBody\r\n"));
}

TEST(MaildirTransportTest, AFolderThatCannotBeWrittenMeansTryLater) {
    QTemporaryDir root;
    QFile blocker(root.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto transport = makeTransport(accountWith(QStringLiteral("maildir:") + blocker.fileName() + QStringLiteral("/x")));

    const DeliveryResult result = transport->deliver(
        Envelope{QStringLiteral("ann@example.com"), {QStringLiteral("bob@example.org")}}, "Subject: x\r\n\r\n");
    EXPECT_EQ(result.outcome, DeliveryOutcome::TryLater);
    EXPECT_TRUE(result.description.contains(blocker.fileName())) << qPrintable(result.description);
    EXPECT_THROW(transport->verify(), core::Error);
}

} // namespace
} // namespace quillmark::mail

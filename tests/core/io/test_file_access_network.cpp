#include "core/io/file_access_network.h"

#include <gtest/gtest.h>

#include <string>

#include "core/project_settings.h"
#include "tests/core/io/fake_file_server.h"
#include "tests/test_utils.h"

namespace {

class NetworkClientEnvironment : public ::testing::Environment {
public:
	// The connection's class gets its registry record with its first object: made here,
	// the record does not count against the first test.
	void SetUp() override { StreamPeerTCP::register_class_entry(); }
};

const ::testing::Environment *const network_client_environment =
		::testing::AddGlobalTestEnvironment(new NetworkClientEnvironment);

class FileAccessNetworkTest : public testing::Test {
protected:
	FakeFileServer server;
	ProjectSettings *settings = nullptr;
	NetworkFileClient *client = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_setting("network/remote_fs/page_size", 4);
		settings->set_setting("network/remote_fs/page_read_ahead", 2);
		server.password = "pw";
		server.files["res://ten.txt"] = "0123456789";
		server.files["res://eight.txt"] = "abcdefgh";
		server.files["res://empty.txt"] = "";
		server.times["res://ten.txt"] = 1234567890123ull;
	}

	void TearDown() override {
		if (client) {
			free_object(client);
		}
		free_object(settings);
	}

	Error connect(const char *p_password = "pw") {
		server.start();
		client = new_object<NetworkFileClient>();
		return client->connect("127.0.0.1", server.port(), p_password);
	}

	FileAccessNetwork *open(const char *p_path, Error *r_error = nullptr) {
		FileAccessNetwork *f = static_cast<FileAccessNetwork *>(FileAccessNetwork::create());
		Error err = f->reopen(p_path, FileAccess::READ);
		if (r_error) {
			*r_error = err;
		}
		if (err != OK) {
			free_object(f);
			return nullptr;
		}
		return f;
	}

	std::vector<FakeFileServer::Command> commands_of(uint32_t p_code) {
		std::vector<FakeFileServer::Command> out;
		for (const FakeFileServer::Command &c : server.log()) {
			if (c.code == p_code) {
				out.push_back(c);
			}
		}
		return out;
	}
};

std::string read_all(FileAccess *p_file, uint64_t p_len) {
	std::string s(size_t(p_len), '\0');
	const uint64_t n = p_file->get_buffer(reinterpret_cast<uint8_t *>(&s[0]), p_len);
	s.resize(size_t(n));
	return s;
}

} // namespace

TEST_F(FileAccessNetworkTest, Handshake) {
	struct Case {
		const char *server_password;
		const char *client_password;
		Error expected;
	};
	const Case cases[] = {
		{ "pw", "pw", OK },
		{ "", "", OK }, // a length of 0 and no bytes, still answered
		{ "right", "wrong", ERR_INVALID_PARAMETER },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.client_password);
		FakeFileServer one;
		one.password = c.server_password;
		one.start();
		NetworkFileClient nc;
		EXPECT_EQ(nc.connect("127.0.0.1", one.port(), c.client_password), c.expected);
		EXPECT_EQ(one.received_password(), c.client_password);
	}
	// Nothing listens on port 1 of the loopback; an address that is not one fails at once.
	NetworkFileClient nc;
	EXPECT_NE(nc.connect("127.0.0.1", 1, "pw"), OK);
	ReportCapture capture;
	NetworkFileClient bad;
	EXPECT_EQ(bad.connect("", 6010, "pw"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"err != OK\" is true. Returned: err");
}

TEST_F(FileAccessNetworkTest, ReadsPagesWithReadAhead) {
	ASSERT_EQ(connect(), OK);
	FileAccessNetwork *f = open("res://ten.txt");
	ASSERT_TRUE(f);
	EXPECT_EQ(f->get_len(), 10u);
	EXPECT_EQ(f->get_8(), '0');
	// The needed page and the one after it, each asked for in full. The server may log
	// the second request only after the first page has come back.
	std::vector<FakeFileServer::Command> reads = commands_of(1);
	for (int i = 0; i < 1000 && reads.size() < 2; i++) {
		usleep(1000);
		reads = commands_of(1);
	}
	ASSERT_EQ(reads.size(), 2u);
	EXPECT_EQ(reads[0].offset, 0u);
	EXPECT_EQ(reads[1].offset, 4u);
	for (const FakeFileServer::Command &c : reads) {
		EXPECT_EQ(c.size, 4u);
		EXPECT_EQ(c.id, reads[0].id);
	}
	EXPECT_EQ(read_all(f, 8), "12345678");
	EXPECT_FALSE(f->eof_reached());
	// Exactly to the end: no past-end yet; one byte more is cut short and sets it.
	EXPECT_EQ(read_all(f, 1), "9");
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	EXPECT_EQ(read_all(f, 1), "");
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 0);
	f->seek(3);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(read_all(f, 20), "3456789");
	EXPECT_TRUE(f->eof_reached());
	f->seek(100);
	EXPECT_EQ(f->get_position(), 10u);
	EXPECT_TRUE(f->eof_reached());
	f->seek_end(0);
	EXPECT_EQ(f->get_position(), 10u);
	EXPECT_FALSE(f->eof_reached());
	f->seek_end(-2);
	EXPECT_EQ(read_all(f, 2), "89");
	EXPECT_EQ(commands_of(1).size(), 3u) << "each page is fetched once";

	// A length that is a multiple of the page size: its last page arrives full.
	FileAccessNetwork *g = open("res://eight.txt");
	ASSERT_TRUE(g);
	EXPECT_EQ(read_all(g, 8), "abcdefgh");
	// An empty file has no pages.
	FileAccessNetwork *e = open("res://empty.txt");
	ASSERT_TRUE(e);
	EXPECT_EQ(e->get_len(), 0u);
	EXPECT_EQ(read_all(e, 5), "");
	EXPECT_TRUE(e->eof_reached());
	EXPECT_EQ(e->get_error(), ERR_FILE_EOF);
	free_object(e);
	free_object(g);
	free_object(f);
}

TEST_F(FileAccessNetworkTest, ReadAheadZeroStillFetchesTheNeededPage) {
	settings->set_setting("network/remote_fs/page_read_ahead", 0);
	ASSERT_EQ(connect(), OK);
	FileAccessNetwork *f = open("res://ten.txt");
	ASSERT_TRUE(f);
	EXPECT_EQ(read_all(f, 10), "0123456789");
	EXPECT_EQ(commands_of(1).size(), 3u);
	free_object(f);
}

TEST_F(FileAccessNetworkTest, OpenQueriesAndClose) {
	ASSERT_EQ(connect(), OK);
	Error err = OK;
	EXPECT_EQ(open("res://missing.txt", &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);

	FileAccessNetwork *f = static_cast<FileAccessNetwork *>(FileAccessNetwork::create());
	{
		ReportCapture capture;
		const size_t before = server.log().size();
		EXPECT_EQ(f->reopen("res://ten.txt", FileAccess::WRITE), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.last().condition, "Condition \"p_mode_flags != READ\" is true. Returned: ERR_UNAVAILABLE");
		EXPECT_EQ(server.log().size(), before) << "nothing is sent";
		EXPECT_EQ(f->get_position(), 0u);
		EXPECT_EQ(capture.last().condition, "Condition \"!opened\" is true. Returned: 0");
		f->store_8(1);
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	// Queries need no open file.
	EXPECT_TRUE(f->file_exists("res://ten.txt"));
	EXPECT_FALSE(f->file_exists("res://nope.txt"));
	EXPECT_EQ(FileAccess::get_modified_time("res://ten.txt"), 0u) << "the local back end answers this one";
	EXPECT_EQ(commands_of(3).size(), 2u);
	free_object(f);

	// Two handles on one path keep their own pages; closing one closes its id only.
	FileAccessNetwork *a = open("res://ten.txt");
	FileAccessNetwork *b = open("res://ten.txt");
	ASSERT_TRUE(a && b);
	EXPECT_EQ(read_all(a, 3), "012");
	EXPECT_EQ(read_all(b, 10), "0123456789");
	const std::vector<FakeFileServer::Command> opens = commands_of(0);
	const uint32_t a_id = opens[opens.size() - 2].id;
	const uint32_t b_id = opens[opens.size() - 1].id;
	EXPECT_NE(a_id, b_id);
	a->close();
	EXPECT_EQ(read_all(b, 1), "");
	b->seek(4);
	EXPECT_EQ(read_all(b, 2), "45");
	// A later command shows the close has been read.
	EXPECT_TRUE(b->file_exists("res://ten.txt"));
	const std::vector<FakeFileServer::Command> closes = commands_of(2);
	ASSERT_EQ(closes.size(), 1u);
	EXPECT_EQ(closes[0].id, a_id);
	// Reopening takes a new id, so replies meant for the old one cannot land here.
	ASSERT_EQ(a->reopen("res://eight.txt", FileAccess::READ), OK);
	EXPECT_NE(commands_of(0).back().id, a_id);
	EXPECT_EQ(read_all(a, 8), "abcdefgh");
	free_object(a);
	free_object(b);
}

TEST_F(FileAccessNetworkTest, ModifiedTimeComesFromTheServer) {
	ASSERT_EQ(connect(), OK);
	FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_RESOURCES);
	FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, FileAccessNetwork::create);
	EXPECT_EQ(FileAccess::get_modified_time("res://ten.txt"), 1234567890123ull);
	FileAccess *f = FileAccess::open("res://eight.txt", FileAccess::READ);
	FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, saved);
	ASSERT_TRUE(f);
	EXPECT_EQ(f->get_as_utf8_string(), String("abcdefgh"));
	free_object(f);
}

TEST_F(FileAccessNetworkTest, ShortAndOversizedPagesEndTheReadWithAnError) {
	ASSERT_EQ(connect(), OK);
	for (bool oversized : { false, true }) {
		SCOPED_TRACE(oversized ? "oversized" : "short");
		server.short_pages = !oversized;
		server.oversized_pages = oversized;
		FileAccessNetwork *f = open("res://ten.txt");
		ASSERT_TRUE(f);
		ReportCapture capture;
		EXPECT_EQ(read_all(f, 10), "");
		EXPECT_EQ(f->get_error(), ERR_FILE_CORRUPT);
		EXPECT_GE(capture.count(), 1u);
		free_object(f);
	}
	// The connection is still in step: good pages read again.
	server.short_pages = false;
	server.oversized_pages = false;
	FileAccessNetwork *f = open("res://ten.txt");
	ASSERT_TRUE(f);
	EXPECT_EQ(read_all(f, 10), "0123456789");
	free_object(f);
}

TEST_F(FileAccessNetworkTest, UnknownIdWakesTheWaiterAndEndsTheClient) {
	ASSERT_EQ(connect(), OK);
	server.answer_open_with_unknown_id = true;
	ReportCapture capture;
	Error err = OK;
	EXPECT_EQ(open("res://ten.txt", &err), nullptr);
	EXPECT_EQ(err, ERR_CONNECTION_ERROR);
	EXPECT_TRUE(capture.has_condition("Condition \"!accesses.has(id)\" is true."));
	EXPECT_TRUE(client->is_failed());
	// Everything after fails at once instead of waiting for a reader that is gone.
	server.answer_open_with_unknown_id = false;
	EXPECT_EQ(open("res://ten.txt", &err), nullptr);
	FileAccessNetwork *f = static_cast<FileAccessNetwork *>(FileAccessNetwork::create());
	EXPECT_FALSE(f->file_exists("res://ten.txt"));
	free_object(f);
}

TEST_F(FileAccessNetworkTest, RepliesNobodyAskedForEndTheClientInsteadOfHangingIt) {
	// Read in place of the open reply, a stray page would leave the open waiting forever.
	ASSERT_EQ(connect(), OK);
	server.page_before_open_reply = true;
	ReportCapture capture;
	Error err = OK;
	EXPECT_EQ(open("res://ten.txt", &err), nullptr);
	EXPECT_EQ(err, ERR_CONNECTION_ERROR);
	EXPECT_TRUE(capture.has_condition("The remote filesystem sent a page that no request asked for."));
	EXPECT_TRUE(client->is_failed());
}

TEST_F(FileAccessNetworkTest, DroppedConnectionWakesWaitingReaders) {
	ASSERT_EQ(connect(), OK);
	server.drop_after_pages = 1;
	FileAccessNetwork *f = open("res://ten.txt");
	ASSERT_TRUE(f);
	ReportCapture capture;
	// The first page comes; the server drops the connection when asked for the next.
	EXPECT_EQ(read_all(f, 10), "0123");
	EXPECT_EQ(f->get_error(), ERR_CONNECTION_ERROR);
	EXPECT_TRUE(client->is_failed());
	f->seek(0);
	EXPECT_EQ(read_all(f, 4), "0123") << "cached pages stay readable";
	free_object(f);
}

TEST_F(FileAccessNetworkTest, ASilentServerFailsEachWaitAfterTheTimeout) {
	settings->set_setting("network/remote_fs/timeout_msec", 200);
	const char *report = "The remote filesystem did not answer within 200 ms; closing the connection.";
	{
		// Accepted, then no answer to the password.
		FakeFileServer mute;
		mute.password = "pw";
		mute.mute_password = true;
		mute.start();
		NetworkFileClient nc;
		ReportCapture capture;
		EXPECT_EQ(nc.connect("127.0.0.1", mute.port(), "pw"), ERR_CANT_CONNECT);
		EXPECT_TRUE(capture.has_condition(report));
	}
	{
		// No answer to an open: the open fails and so does every later one, at once.
		server.mute_opens = true;
		ASSERT_EQ(connect(), OK);
		ReportCapture capture;
		Error err = OK;
		EXPECT_EQ(open("res://ten.txt", &err), nullptr);
		EXPECT_EQ(err, ERR_CONNECTION_ERROR);
		EXPECT_TRUE(capture.has_condition(report));
		EXPECT_TRUE(client->is_failed());
		EXPECT_EQ(open("res://eight.txt", &err), nullptr);
		EXPECT_EQ(err, ERR_CONNECTION_ERROR);
	}
}

TEST_F(FileAccessNetworkTest, ASilentServerFailsAReadAfterTheTimeout) {
	settings->set_setting("network/remote_fs/timeout_msec", 200);
	server.mute_pages = true;
	ASSERT_EQ(connect(), OK);
	FileAccessNetwork *f = open("res://ten.txt");
	ASSERT_TRUE(f);
	ReportCapture capture;
	EXPECT_EQ(read_all(f, 10), "");
	EXPECT_EQ(f->get_error(), ERR_CONNECTION_ERROR);
	EXPECT_TRUE(capture.has_condition("The remote filesystem did not answer within 200 ms; closing the connection."));
	free_object(f);
}

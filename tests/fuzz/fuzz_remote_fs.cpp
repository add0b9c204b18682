// Feeds arbitrary bytes to the remote filesystem client as everything its server says
// after accepting the password: replies to an open, to page requests, to an existence
// and a modified-time query. The server then closes the connection. Whatever the bytes,
// every call returns (no waiter is left blocked), nothing crashes, and no engine block
// outlives the client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/file_access_network.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "platform/headless/os_server.h"
#include "tests/fuzz/fuzz_check.h"

static OS_Server *fuzz_os = nullptr;

static void release_engine() {
	ClassDB::cleanup();
	CoreNameTable::release();
	StringName::cleanup();
	fuzz_os->finalize_core();
	free_object(fuzz_os);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	fuzz_os = new_object<OS_Server>();
	fuzz_os->initialize_core();
	StringName::setup();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	// The connection's class record comes with its first object: made here, it is kept
	// for the run and not counted against an input.
	StreamPeerTCP::register_class_entry();
	atexit(release_engine);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	int listen_fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(listen_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
	socklen_t alen = sizeof(addr);
	getsockname(listen_fd, reinterpret_cast<sockaddr *>(&addr), &alen);
	listen(listen_fd, 1);
	const std::string reply(reinterpret_cast<const char *>(p_data), p_size);

	std::thread server([listen_fd, &reply]() {
		int fd = accept(listen_fd, nullptr, nullptr);
		if (fd < 0) {
			return;
		}
		uint8_t len[4];
		if (recv(fd, len, 4, MSG_WAITALL) == 4) {
			const std::string accepted(4, '\0');
			send(fd, accepted.data(), 4, MSG_NOSIGNAL);
			send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
		}
		// What the client writes is not read: closing ends every reply it waits for.
		shutdown(fd, SHUT_RDWR);
		close(fd);
	});

	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		NetworkFileClient *client = new_object<NetworkFileClient>();
		if (client->connect("127.0.0.1", ntohs(addr.sin_port), "") == OK) {
			FileAccess *f = FileAccessNetwork::create();
			if (f->reopen("res://fuzz", FileAccess::READ) == OK) {
				uint8_t buf[300];
				const uint64_t len = f->get_len();
				const uint64_t n = f->get_buffer(buf, sizeof(buf));
				FUZZ_CHECK(n <= sizeof(buf) && n <= len);
				f->seek(len / 2);
				f->get_8();
			}
			f->file_exists("res://other");
			FileAccess::get_modified_time("res://other");
			free_object(f);
		}
		free_object(client);
	}
	server.join();
	close(listen_fd);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

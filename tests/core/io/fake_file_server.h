#ifndef ZARVO_TESTS_FAKE_FILE_SERVER_H
#define ZARVO_TESTS_FAKE_FILE_SERVER_H

// A remote file server on the loopback for the client's tests, written against the
// system's sockets so that it checks the client independently of the engine's network
// classes. It serves a map of paths to contents, logs every command it reads, and can be
// told to misbehave: refuse the password, answer with an unknown id, send short pages or
// drop the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeFileServer {
public:
	struct Command {
		uint32_t id = 0;
		uint32_t code = 0;
		std::string path;
		uint64_t offset = 0;
		uint32_t size = 0;
	};

	std::map<std::string, std::string> files;
	std::map<std::string, uint64_t> times;
	std::string password;
	// Misbehaviour, set before the client acts.
	std::atomic<bool> answer_open_with_unknown_id{ false };
	std::atomic<bool> short_pages{ false };
	std::atomic<int> drop_after_pages{ -1 };
	std::atomic<bool> oversized_pages{ false };
	std::atomic<bool> page_before_open_reply{ false };
	// Keeps the connection open and reads on, but never answers the password, an open
	// or a page request.
	std::atomic<bool> mute_password{ false };
	std::atomic<bool> mute_opens{ false };
	std::atomic<bool> mute_pages{ false };

	uint16_t port() const { return bound_port; }

	std::string received_password() {
		std::lock_guard<std::mutex> lock(mutex);
		return got_password;
	}
	std::vector<Command> log() {
		std::lock_guard<std::mutex> lock(mutex);
		return commands;
	}
	void clear_log() {
		std::lock_guard<std::mutex> lock(mutex);
		commands.clear();
	}

	FakeFileServer() {
		listen_fd = socket(AF_INET, SOCK_STREAM, 0);
		int one = 1;
		setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		addr.sin_port = 0;
		bind(listen_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
		socklen_t len = sizeof(addr);
		getsockname(listen_fd, reinterpret_cast<sockaddr *>(&addr), &len);
		bound_port = ntohs(addr.sin_port);
		listen(listen_fd, 4);
	}

	// Serves one client on a thread of its own.
	void start() { worker = std::thread([this]() { serve(); }); }

	// Closes the connection from the server's side; only the worker calls it while it runs.
	void drop() {
		int fd = conn_fd.exchange(-1);
		if (fd >= 0) {
			shutdown(fd, SHUT_RDWR);
			close(fd);
		}
	}

	// The sockets are only shut down while the worker may still be reading them, and
	// closed once it has ended: a descriptor closed under its reader could be reused.
	~FakeFileServer() {
		const int fd = conn_fd;
		if (fd >= 0) {
			shutdown(fd, SHUT_RDWR);
		}
		shutdown(listen_fd, SHUT_RDWR);
		if (worker.joinable()) {
			worker.join();
		}
		drop();
		close(listen_fd);
	}

private:
	int listen_fd = -1;
	std::atomic<int> conn_fd{ -1 };
	uint16_t bound_port = 0;
	std::thread worker;
	std::mutex mutex;
	std::string got_password;
	std::vector<Command> commands;
	std::map<uint32_t, std::string> open_paths;

	bool read_all(void *p_buf, size_t p_len) {
		uint8_t *b = static_cast<uint8_t *>(p_buf);
		while (p_len) {
			const int fd = conn_fd;
			if (fd < 0) {
				return false;
			}
			ssize_t n = recv(fd, b, p_len, 0);
			if (n <= 0) {
				return false;
			}
			b += n;
			p_len -= size_t(n);
		}
		return true;
	}
	bool u32(uint32_t &r) {
		uint8_t b[4];
		if (!read_all(b, 4)) {
			return false;
		}
		r = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
		return true;
	}
	bool u64(uint64_t &r) {
		uint32_t lo, hi;
		if (!u32(lo) || !u32(hi)) {
			return false;
		}
		r = uint64_t(lo) | uint64_t(hi) << 32;
		return true;
	}
	bool text(std::string &r) {
		uint32_t len;
		if (!u32(len) || len > (1u << 20)) {
			return false;
		}
		r.assign(len, 0);
		return len == 0 || read_all(&r[0], len);
	}
	static void put32(std::string &r_out, uint32_t p_v) {
		for (int i = 0; i < 4; i++) {
			r_out += char(p_v >> (8 * i));
		}
	}
	static void put64(std::string &r_out, uint64_t p_v) {
		put32(r_out, uint32_t(p_v));
		put32(r_out, uint32_t(p_v >> 32));
	}
	void send_all(const std::string &p_bytes) {
		const int fd = conn_fd;
		if (fd >= 0) {
			::send(fd, p_bytes.data(), p_bytes.size(), MSG_NOSIGNAL);
		}
	}

	void serve() {
		int fd = accept(listen_fd, nullptr, nullptr);
		if (fd < 0) {
			return;
		}
		conn_fd = fd;
		std::string pw;
		if (!text(pw)) {
			drop();
			return;
		}
		{
			std::lock_guard<std::mutex> lock(mutex);
			got_password = pw;
		}
		std::string answer;
		put32(answer, pw == password ? 0 : 1);
		if (!mute_password) {
			send_all(answer);
		}
		int pages_sent = 0;
		while (true) {
			Command c;
			if (!u32(c.id) || !u32(c.code)) {
				break;
			}
			bool ok = true;
			if (c.code == 0 || c.code == 3 || c.code == 4) {
				ok = text(c.path);
			} else if (c.code == 1) {
				ok = u64(c.offset) && u32(c.size);
			}
			if (!ok) {
				break;
			}
			{
				std::lock_guard<std::mutex> lock(mutex);
				commands.push_back(c);
			}
			if ((c.code == 0 && mute_opens) || (c.code == 1 && mute_pages)) {
				continue;
			}
			std::string out;
			switch (c.code) {
				case 0: {
					if (page_before_open_reply) {
						put32(out, c.id);
						put32(out, 1);
						put64(out, 0);
						put32(out, 0);
					}
					const auto it = files.find(c.path);
					put32(out, answer_open_with_unknown_id ? c.id + 1000 : c.id);
					put32(out, 0);
					if (it == files.end()) {
						put32(out, 7); // ERR_FILE_NOT_FOUND
					} else {
						put32(out, 0);
						put64(out, it->second.size());
						open_paths[c.id] = c.path;
					}
				} break;
				case 1: {
					if (drop_after_pages >= 0 && pages_sent >= drop_after_pages) {
						drop();
						return;
					}
					pages_sent++;
					const std::string &content = files[open_paths[c.id]];
					std::string data = c.offset < content.size() ? content.substr(size_t(c.offset), c.size) : std::string();
					if (short_pages && !data.empty()) {
						data.pop_back();
					}
					if (oversized_pages) {
						data.append(c.size, 'X');
					}
					put32(out, c.id);
					put32(out, 1);
					put64(out, c.offset);
					put32(out, uint32_t(data.size()));
					out += data;
				} break;
				case 2:
					open_paths.erase(c.id);
					break;
				case 3:
					put32(out, c.id);
					put32(out, 2);
					put32(out, files.count(c.path) ? 1 : 0);
					break;
				case 4:
					put32(out, c.id);
					put32(out, 3);
					put64(out, times.count(c.path) ? times[c.path] : 0);
					break;
				default:
					break;
			}
			send_all(out);
		}
	}
};

#endif // ZARVO_TESTS_FAKE_FILE_SERVER_H

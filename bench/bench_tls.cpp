#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "modules/mbedtls/crypto_mbedtls.h"
#include "modules/mbedtls/register_types.h"
#include "scene/scene_string_names.h"

// Our TLS client against one openssl s_server on the loopback, measured against
// openssl's own client (s_time) on the same server in the same run: the time of a full
// handshake (a new session each time, TLS 1.2 on both sides), and the time to fetch a
// 1 MiB page over a new connection.

namespace {

const int PAGE_SIZE = 1 << 20;

struct Server {
	std::string dir;
	std::string cert_path;
	int port = 0;
	pid_t pid = -1;
	Ref<X509Certificate> cert;

	bool start() {
		register_mbedtls_types();
		char pattern[] = "/tmp/zarvo_bench_tls_XXXXXX";
		dir = mkdtemp(pattern);
		Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
		Ref<CryptoKey> key = crypto->generate_rsa(2048);
		cert = crypto->generate_self_signed_certificate(key, "CN=localhost", "20200101000000", "20400101000000");
		cert_path = dir + "/server.crt";
		key->save(String::utf8((dir + "/server.key").c_str()));
		cert->save(String::utf8(cert_path.c_str()));
		FILE *page = fopen((dir + "/page.bin").c_str(), "wb");
		for (int i = 0; i < PAGE_SIZE; i++) {
			fputc('a' + i % 26, page);
		}
		fclose(page);
		port = 40000 + getpid() % 20000;
		pid = fork();
		if (pid == 0) {
			if (chdir(dir.c_str()) != 0) {
				_exit(1);
			}
			freopen("/dev/null", "w", stdout);
			freopen("/dev/null", "w", stderr);
			freopen("/dev/null", "r", stdin);
			const std::string accept = "127.0.0.1:" + std::to_string(port);
			execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-tls1_2", "-accept", accept.c_str(), "-key",
					"server.key", "-cert", "server.crt", static_cast<char *>(nullptr));
			_exit(127);
		}
		// Up once it accepts a connection.
		for (int i = 0; i < 500; i++) {
			Ref<StreamPeerTCP> tcp;
			tcp.create_new();
			tcp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(port));
			while (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING) {
				usleep(1000);
			}
			if (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
				return true;
			}
			usleep(10000);
		}
		return false;
	}

	~Server() {
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
		cert.unref();
		unregister_mbedtls_types();
		if (!dir.empty()) {
			const std::string rm = "rm -rf " + dir;
			(void)system(rm.c_str());
		}
	}
};

Server &server() {
	static Server s;
	static bool started = false;
	if (!started) {
		started = true;
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		Resource::register_class_entry();
		StreamPeerTCP::register_class_entry();
		if (!s.start()) {
			fprintf(stderr, "openssl s_server did not start\n");
		}
	}
	return s;
}

Ref<StreamPeerSSL> connect() {
	Ref<StreamPeerTCP> tcp;
	tcp.create_new();
	tcp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(server().port));
	while (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING) {
		tcp->wait_socket(NetSocket::POLL_WRITE, 100);
	}
	// The library writes each handshake message on its own: without this, Nagle's rule
	// and delayed acknowledgements add tens of milliseconds to every flight.
	tcp->set_no_delay(true);
	Ref<StreamPeerSSL> tls = Ref<StreamPeerSSL>(StreamPeerSSL::create());
	if (tls->connect_to_stream(tcp, true, "localhost", server().cert) != OK) {
		return Ref<StreamPeerSSL>();
	}
	return tls;
}

void BM_EngineFullHandshake(benchmark::State &state) {
	server();
	for (auto _ : state) {
		Ref<StreamPeerSSL> tls = connect();
		if (tls.is_null()) {
			state.SkipWithError("handshake failed");
			break;
		}
		tls->disconnect_from_stream();
	}
}
BENCHMARK(BM_EngineFullHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnginePageFetch(benchmark::State &state) {
	server();
	static const char request[] = "GET /page.bin HTTP/1.0\r\n\r\n";
	for (auto _ : state) {
		Ref<StreamPeerSSL> tls = connect();
		if (tls.is_null() || tls->put_data(reinterpret_cast<const uint8_t *>(request), int(sizeof(request) - 1)) != OK) {
			state.SkipWithError("request failed");
			break;
		}
		int64_t total = 0;
		uint8_t buffer[16384];
		while (true) {
			int got = 0;
			const Error err = tls->get_partial_data(buffer, sizeof(buffer), got);
			if (err != OK) {
				break;
			}
			if (got == 0) {
				usleep(50);
			}
			total += got;
		}
		if (total < PAGE_SIZE) {
			state.SkipWithError("page cut short");
			break;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * PAGE_SIZE);
}
BENCHMARK(BM_EnginePageFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

// openssl's client on the same server: s_time reports how many new connections (and
// page fetches) it made in its time; each benchmark iteration is one such run, timed as
// the mean time of one connection.
void reference(benchmark::State &state, const std::string &p_extra) {
	server();
	for (auto _ : state) {
		const std::string command = "openssl s_time -tls1_2 -new -time 2 -connect 127.0.0.1:" + std::to_string(server().port) +
				" -CAfile " + server().cert_path + " " + p_extra + " 2>/dev/null";
		FILE *pipe = popen(command.c_str(), "r");
		std::string output;
		char line[512];
		while (pipe && fgets(line, sizeof(line), pipe)) {
			output += line;
		}
		if (pipe) {
			pclose(pipe);
		}
		// "N connections in T real seconds".
		const size_t at = output.find(" connections in ");
		const size_t start = output.rfind('\n', at) == std::string::npos ? 0 : output.rfind('\n', at) + 1;
		if (at == std::string::npos) {
			state.SkipWithError("s_time gave no result");
			break;
		}
		const double connections = atof(output.substr(start, at - start).c_str());
		const double seconds = atof(output.substr(at + 16).c_str());
		if (connections <= 0) {
			state.SkipWithError("s_time made no connection");
			break;
		}
		state.SetIterationTime(seconds / connections);
	}
}

void BM_ReferenceFullHandshake(benchmark::State &state) {
	reference(state, "");
}
BENCHMARK(BM_ReferenceFullHandshake)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ReferencePageFetch(benchmark::State &state) {
	reference(state, "-www /page.bin");
	state.SetBytesProcessed(int64_t(state.iterations()) * PAGE_SIZE);
}
BENCHMARK(BM_ReferencePageFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

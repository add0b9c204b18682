#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/crypto/crypto.h"
#include "modules/mbedtls/register_types.h"
#include "tests/platform/headless/zarvo_process.h"

namespace {

// Two certificates for "localhost" from the engine's own generator, with their keys, as
// PEM texts, made on first use (they leave no engine block behind).
struct Pair {
	std::string key, cert;
};

const Pair *pairs() {
	static Pair made[2];
	static bool done = false;
	if (done) {
		return made;
	}
	done = true;
	register_mbedtls_types();
	{
		Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
		for (Pair &pair : made) {
			Ref<CryptoKey> key = crypto->generate_rsa(2048);
			Ref<X509Certificate> cert = crypto->generate_self_signed_certificate(key, "CN=localhost,O=Zarvo,C=IT",
					"20200101000000", "20400101000000");
			const std::string path = testing::TempDir() + "zarvo_tls_" + std::to_string(getpid()) + ".crt";
			cert->save(String::utf8(path.c_str()));
			FILE *f = fopen(path.c_str(), "rb");
			char buffer[8192];
			const size_t n = f ? fread(buffer, 1, sizeof(buffer), f) : 0;
			if (f) {
				fclose(f);
			}
			remove(path.c_str());
			pair.cert.assign(buffer, n);
			const ByteString text = key->save_to_string().utf8();
			pair.key.assign(text.get_data(), size_t(text.length()));
		}
	}
	unregister_mbedtls_types();
	return made;
}

class CryptoClassesEnvironment : public ::testing::Environment {
public:
	// Registry records are made once, before any test counts blocks.
	void SetUp() override {
		Resource::register_class_entry();
		CryptoKey::register_class_entry();
		X509Certificate::register_class_entry();
		Crypto::register_class_entry();
	}
};

const ::testing::Environment *const crypto_classes_environment = ::testing::AddGlobalTestEnvironment(new CryptoClassesEnvironment);

// openssl s_server with one of the pairs, on the loopback, for the test's length. In
// its echo mode it never reads its standard input, whose end would stop it.
struct Server {
	pid_t pid = -1;
	int port = 0;

	bool start(const ZarvoSandbox &p_box, int p_pair) {
		p_box.dir.write("server.key", pairs()[p_pair].key);
		p_box.dir.write("server.crt", pairs()[p_pair].cert);
		const std::string key = p_box.dir / "server.key";
		const std::string cert = p_box.dir / "server.crt";
		// A port some other program holds makes it stop at once: another port then. The
		// ports lie below the kernel's usual range of outgoing ports (32768 and up), which
		// a busy loopback fills with connections and their TIME-WAIT remains.
		for (int attempt = 0; attempt < 5; attempt++) {
			port = 20000 + int((getpid() * 41 + p_pair * 7 + attempt * 13) % 12000);
			const std::string accept = "127.0.0.1:" + std::to_string(port);
			pid = fork();
			if (pid == 0) {
				// Its own process group, so that stopping it stops openssl too and no
				// server outlives the test holding its port.
				setpgid(0, 0);
				freopen("/dev/null", "r", stdin);
				freopen("/dev/null", "w", stdout);
				freopen("/dev/null", "w", stderr);
				execlp("timeout", "timeout", "60", "openssl", "s_server", "-rev", "-accept", accept.c_str(), "-key", key.c_str(),
						"-cert", cert.c_str(), static_cast<char *>(nullptr));
				_exit(127);
			}
			setpgid(pid, pid);
			// Up once something listens on the port.
			for (int i = 0; i < 300; i++) {
				if (waitpid(pid, nullptr, WNOHANG) == pid) {
					pid = -1;
					break;
				}
				const std::string probe = "timeout 1 bash -c 'echo > /dev/tcp/127.0.0.1/" + std::to_string(port) + "' 2>/dev/null";
				if (system(probe.c_str()) == 0) {
					return true;
				}
				usleep(10000);
			}
			stop();
		}
		return false;
	}

	void stop() {
		if (pid > 0) {
			kill(-pid, SIGKILL);
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
			pid = -1;
		}
	}

	~Server() { stop(); }
};
} // namespace

TEST(ZarvoTLS, TheProjectsCertificateSettingIsTrustedAtStart) {
	// The project trusts the first pair's certificate; its script connects with the
	// default roots, once to a server with that certificate and once to one with another.
	for (int pair = 0; pair < 2; pair++) {
		SCOPED_TRACE(pair == 0 ? "trusted server" : "other server");
		ZarvoSandbox box;
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
									   "[network]\n\nssl/certificates=\"res://trusted.crt\"\n");
		box.dir.write("trusted.crt", pairs()[0].cert);
		Server server;
		ASSERT_TRUE(server.start(box, pair));
		box.dir.write("main.tscn", "[zv_scene load_steps=2 format=2]\n\n"
								   "[ext_resource path=\"res://root.zv\" type=\"Script\" id=1]\n\n"
								   "[node name=\"Root\" type=\"Node\"]\nscript = ExtResource( 1 )\n");
		box.dir.write("root.zv", "extends Node\n\nfunc _ready():\n"
								 "\tvar tcp = StreamPeerTCP.new()\n"
								 "\ttcp.connect_to_host(\"127.0.0.1\", " + std::to_string(server.port) + ")\n"
								 "\twhile tcp.get_status() == 1:\n\t\tpass\n"
								 "\tvar tls = StreamPeerSSL.new()\n"
								 "\tvar err = tls.connect_to_stream(tcp, true, \"localhost\")\n"
								 "\tprint(\"tls \", err, \" \", tls.get_status())\n"
								 "\tget_tree().quit()\n");
		ZarvoRun run = box.run({});
		EXPECT_EQ(run.code, 0) << run.err;
		EXPECT_NE(run.out.find(pair == 0 ? "tls 0 2\n" : "tls 1 4\n"), std::string::npos) << run.out << run.err;
	}
}

#include "tests/modules/mbedtls/mbedtls_test_utils.h"

#include <fcntl.h>
#include <filesystem>
#include <vector>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include "core/io/packet_peer_udp.h"
#include "core/os/os.h"

namespace mbedtls_test {

namespace {

class BackendEnvironment : public ::testing::Environment {
public:
	// Registry records are made once, before any test counts blocks. The key material
	// is made on first use, in the first test that needs it: it leaves no engine block.
	void SetUp() override {
		Resource::register_class_entry();
		CryptoKey::register_class_entry();
		X509Certificate::register_class_entry();
		HMACContext::register_class_entry();
		Crypto::register_class_entry();
		HashingContext::register_class_entry();
		StreamPeerSSL::register_class_entry();
		PacketPeerDTLS::register_class_entry();
		DTLSServer::register_class_entry();
		StreamPeerTCP::register_class_entry();
		StreamPeerBuffer::register_class_entry();
		TCP_Server::register_class_entry();
		PacketPeerUDP::register_class_entry();
		UDPServer::register_class_entry();
	}
};

const ::testing::Environment *const backend_environment = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

Fixtures make_fixtures() {
	Fixtures f;
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	for (int i = 0; i < 2; i++) {
		Ref<CryptoKey> key = crypto->generate_rsa(2048);
		Ref<X509Certificate> cert = crypto->generate_self_signed_certificate(key,
				i == 0 ? "CN=localhost,O=Zarvo,C=IT" : "CN=localhost,O=Somebody else,C=IT", "20200101000000", "20400101000000");
		const std::string dir = temp_dir();
		cert->save(str(dir + "c.crt"));
		(i == 0 ? f.key_pem : f.other_key_pem) = std_str(key->save_to_string());
		(i == 0 ? f.cert_pem : f.other_cert_pem) = read_text(dir + "c.crt");
	}
	return f;
}

} // namespace

const Fixtures &fixtures() {
	static const Fixtures f = make_fixtures();
	return f;
}

namespace {

// Every scratch directory this process made, removed with its files at exit (by this
// process only: a forked child that exits leaves them to its parent).
std::vector<std::string> &made_dirs() {
	static std::vector<std::string> dirs;
	return dirs;
}

pid_t dirs_owner = 0;

void remove_made_dirs() {
	if (getpid() != dirs_owner) {
		return;
	}
	for (const std::string &dir : made_dirs()) {
		std::error_code ignored;
		std::filesystem::remove_all(dir, ignored);
	}
	made_dirs().clear();
}

} // namespace

void remove_temp_dirs() {
	remove_made_dirs();
}

std::string temp_dir() {
	static int count = 0;
	const std::string dir = testing::TempDir() + "zarvo_mbedtls_" + std::to_string(getpid()) + "_" + std::to_string(count++) + "/";
	if (mkdir(dir.c_str(), 0700) == 0) {
		if (made_dirs().empty()) {
			dirs_owner = getpid();
			atexit(remove_made_dirs);
		}
		made_dirs().push_back(dir);
	}
	return dir;
}

std::string read_text(const std::string &p_path) {
	std::string out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f) {
		return out;
	}
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
		out.append(buffer, n);
	}
	fclose(f);
	return out;
}

void write_text(const std::string &p_path, const std::string &p_text) {
	FILE *f = fopen(p_path.c_str(), "wb");
	ASSERT_TRUE(f) << p_path;
	fwrite(p_text.data(), 1, p_text.size(), f);
	fclose(f);
}

int run(const std::string &p_command, std::string *r_output, int p_timeout_s) {
	const std::string command = "timeout " + std::to_string(p_timeout_s) + " " + p_command + " 2>/dev/null";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) {
		return -1;
	}
	std::string output;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
		output.append(buffer, n);
	}
	const int status = pclose(pipe);
	if (r_output) {
		*r_output = output;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Background::start(const std::string &p_command, const std::string &p_input) {
	static int count = 0;
	output_path = testing::TempDir() + "zarvo_bg_" + std::to_string(getpid()) + "_" + std::to_string(count++) + ".out";
	pid = fork();
	if (pid < 0) {
		return false;
	}
	if (pid == 0) {
		setpgid(0, 0);
		const int in = open(p_input.empty() ? "/dev/null" : p_input.c_str(), O_RDONLY);
		const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const int null = open("/dev/null", O_WRONLY);
		dup2(in, 0);
		dup2(out, 1);
		dup2(null, 2);
		// Bounded even if this process dies first.
		const std::string bounded = "exec timeout 60 " + p_command;
		execl("/bin/sh", "sh", "-c", bounded.c_str(), static_cast<char *>(nullptr));
		_exit(127);
	}
	return true;
}

int Background::wait(int p_timeout_ms) {
	if (pid <= 0) {
		return -1;
	}
	for (int waited = 0; waited <= p_timeout_ms; waited += 10) {
		int status = 0;
		if (waitpid(pid, &status, WNOHANG) == pid) {
			pid = -1;
			return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		}
		usleep(10000);
	}
	return -1;
}

void Background::stop() {
	if (pid > 0) {
		kill(-pid, SIGKILL);
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		pid = -1;
	}
	if (!output_path.empty()) {
		remove(output_path.c_str());
		output_path.clear();
	}
}

int pick_port() {
	// Spread by process, then stepped, so parallel test programs rarely meet; kept
	// below the kernel's usual range of outgoing ports (32768 and up), which a busy
	// loopback fills with connections and their TIME-WAIT remains.
	static int next = 0;
	return 20000 + int((getpid() * 37) % 12000) + (next++ % 50) * 3;
}

Ref<CryptoKey> MbedTLSTest::load_key(const std::string &p_pem, bool p_public_only) {
	Ref<CryptoKey> key = Ref<CryptoKey>(CryptoKey::create());
	EXPECT_EQ(key->load_from_string(str(p_pem), p_public_only), OK);
	return key;
}

Ref<X509Certificate> MbedTLSTest::load_cert(const std::string &p_pem) {
	Ref<X509Certificate> cert = Ref<X509Certificate>(X509Certificate::create());
	EXPECT_EQ(cert->load_from_memory(reinterpret_cast<const uint8_t *>(p_pem.c_str()), int(p_pem.size()) + 1), OK);
	return cert;
}

String str(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

std::string std_str(const String &p_text) {
	const ByteString utf8 = p_text.utf8();
	return std::string(utf8.get_data(), size_t(utf8.length()));
}

PoolByteArray bytes(const std::string &p_text) {
	PoolByteArray out;
	out.resize(int(p_text.size()));
	PoolByteArray::Write w = out.write();
	for (size_t i = 0; i < p_text.size(); i++) {
		w[int(i)] = uint8_t(p_text[i]);
	}
	return out;
}

std::string std_bytes(const PoolByteArray &p_bytes) {
	PoolByteArray::Read r = p_bytes.read();
	return std::string(reinterpret_cast<const char *>(r.ptr()), size_t(p_bytes.size()));
}

} // namespace mbedtls_test

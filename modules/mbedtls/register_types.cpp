/*
 * Plugs the Mbed TLS classes into the engine's interfaces by setting their static creation hooks,
 * and takes them out again at shutdown.
 */
#include "modules/mbedtls/register_types.h"

#include "modules/mbedtls/crypto_mbedtls.h"
#include "modules/mbedtls/packet_peer_mbed_dtls.h"
#include "modules/mbedtls/stream_peer_mbedtls.h"

void register_mbedtls_types() {
	Crypto::_create = &CryptoMbedTLS::create;
	Crypto::_load_default_certificates = &CryptoMbedTLS::load_default_certificates;
	X509Certificate::_create = &X509CertificateMbedTLS::create;
	CryptoKey::_create = &CryptoKeyMbedTLS::create;
	HMACContext::_create = &HMACContextMbedTLS::create;
	StreamPeerSSL::_create = &StreamPeerMbedTLS::create;
	PacketPeerDTLS::_create = &PacketPeerMbedDTLS::create;
	DTLSServer::_create = &DTLSServerMbedTLS::create;
}

void unregister_mbedtls_types() {
	DTLSServer::_create = nullptr;
	PacketPeerDTLS::_create = nullptr;
	StreamPeerSSL::_create = nullptr;
	Crypto::_create = nullptr;
	Crypto::_load_default_certificates = nullptr;
	// Comes after the load hook is cleared, so no new default roots can be loaded through it once
	// these are freed.
	CryptoMbedTLS::free_default_certificates();
	X509Certificate::_create = nullptr;
	CryptoKey::_create = nullptr;
	HMACContext::_create = nullptr;
}

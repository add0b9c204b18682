#ifndef ZARVO_MBEDTLS_REGISTER_TYPES_H
#define ZARVO_MBEDTLS_REGISTER_TYPES_H

// Installs the Mbed TLS backend of keys, certificates, the crypto service, HMAC, TLS
// and DTLS; the unregistration clears it again and frees the default trusted roots.
void register_mbedtls_types();
void unregister_mbedtls_types();

#endif // ZARVO_MBEDTLS_REGISTER_TYPES_H

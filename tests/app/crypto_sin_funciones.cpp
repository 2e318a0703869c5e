// Deliberately empty: built as a libcrypto.so.3 that has none of OpenSSL's functions, for the
// run of a launcher that cannot load libcrypto.

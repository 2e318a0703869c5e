// Deliberately empty: built as a libcurl.so.4 that has none of libcurl's functions, for the
// test of a client that cannot load libcurl.

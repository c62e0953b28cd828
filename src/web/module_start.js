// Put before the module's own script, inside it. The module is inlined in
// the page, so it is never fetched, not even from its own data: address,
// which the page's policy forbids: without fetch, the module decodes
// itself.
var fetch;

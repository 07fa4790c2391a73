// Run in the shell's own script world as a function body with the argument `text`: the matches of
// `text` in the text of the window's document, case ignored, counted up to one more than the find
// bar shows (__WEBSHELL_MAX_MATCHES__).
const needle = text.toLocaleLowerCase();
if (!needle) return 0;
const haystack = (document.body ? document.body.innerText : "").toLocaleLowerCase();
let count = 0;
for (let at = haystack.indexOf(needle); at !== -1 && count <= __WEBSHELL_MAX_MATCHES__;
     at = haystack.indexOf(needle, at + needle.length)) {
  ++count;
}
return count;

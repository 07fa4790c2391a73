// Run in the shell's own script world as a function body before a new text is looked for: the
// search starts from the start of the match shown now, not after it.
const s = getSelection();
if (s && s.rangeCount) s.collapseToStart();

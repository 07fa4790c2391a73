// For an engine whose context menu does not say what it was opened on: in the shell's own script
// world of every frame (pages cannot see or reach it), what the user right-clicked (a link's
// address, an image's, another media element's) goes to the shell before the menu opens, so that
// the menu's download items save what the user pointed at, in whichever frame. Only the user's own
// right-click counts: an event a page makes up is not trusted.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_MENU__;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  addEventListener("contextmenu", function (event) {
    if (!event.isTrusted) return;
    const element = event.target instanceof Element ? event.target : null;
    const link = element && element.closest("a[href], area[href]");
    const media = element && element.closest("img, video, audio");
    const image = media instanceof HTMLImageElement;
    post({
      link: link ? link.href : "",
      image: image ? media.currentSrc || media.src : "",
      media: media && !image ? media.currentSrc || media.src : "",
    });
  }, true);
})();

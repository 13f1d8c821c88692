// Debian's Chromium, headless, as the page's tests and tools drive it through puppeteer-core:
// software WebGL (SwiftShader), and no background connections on a closed network.
'use strict';

function launchChromium(puppeteer, ...moreArgs) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
           '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...moreArgs],
  });
}

module.exports = { launchChromium };

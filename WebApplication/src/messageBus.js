import mitt from 'mitt'

// One publish/subscribe bus per page, reachable from every component as `messageBus`.
export function installMessageBus(app) {
  const messageBus = mitt()
  app.config.globalProperties.messageBus = messageBus
  app.provide('messageBus', messageBus)
  return messageBus
}
